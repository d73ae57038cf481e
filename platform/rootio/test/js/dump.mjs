// Reads a ROOT file with JSROOT and prints its content as JSON: every key (with the directory
// path), every histogram's arrays and statistics, every tree's branch values entry by entry.
// The comparison with the expected values is done by the C++ test that runs this script.
import { openFile } from 'jsroot';
import { treeProcess, TSelector } from 'jsroot/tree';

const plain = (v) => (ArrayBuffer.isView(v) ? Array.from(v) : Array.isArray(v) ? v.map(plain) : v);

const file = await openFile(process.argv[2]);
const out = { keys: [], histograms: {}, trees: {} };

async function walk(dir, prefix) {
  for (const k of dir.fKeys) {
    const path = prefix + k.fName;
    out.keys.push({ path, cycle: k.fCycle, className: k.fClassName });
    if (k.fClassName === 'TDirectory' || k.fClassName === 'TDirectoryFile') {
      await walk(await file.readDirectory(path), path + '/');
    } else if (k.fClassName.startsWith('TH') || k.fClassName === 'TProfile') {
      const h = await file.readObject(`${path};${k.fCycle}`);
      const axis = (a) => ({ title: a.fTitle, nbins: a.fNbins, min: a.fXmin, max: a.fXmax, edges: plain(a.fXbins) });
      out.histograms[`${path};${k.fCycle}`] = {
        type: h._typename, name: h.fName, title: h.fTitle,
        x: axis(h.fXaxis), y: axis(h.fYaxis),
        array: plain(h.fArray), sumw2: plain(h.fSumw2),
        entries: h.fEntries, tsumw: h.fTsumw, tsumw2: h.fTsumw2, tsumwx: h.fTsumwx, tsumwx2: h.fTsumwx2,
        tsumwy: h.fTsumwy ?? null, tsumwy2: h.fTsumwy2 ?? null, tsumwxy: h.fTsumwxy ?? null,
        binEntries: plain(h.fBinEntries ?? []), binSumw2: plain(h.fBinSumw2 ?? []),
      };
    } else if (k.fClassName === 'TTree') {
      const tree = await file.readObject(`${path};${k.fCycle}`);
      const names = tree.fBranches.arr.map((b) => b.fName);
      const leaves = {};
      for (const b of tree.fBranches.arr) leaves[b.fName] = b.fLeaves.arr.map((l) => l.fName);
      const columns = {};
      for (const b of tree.fBranches.arr)
        for (const l of leaves[b.fName]) columns[leaves[b.fName].length > 1 ? `${b.fName}.${l}` : b.fName] = [];
      const sel = new TSelector();
      for (const n of names) sel.addBranch(n);
      sel.Process = function () {
        for (const n of names) {
          const v = this.tgtobj[n];
          if (leaves[n].length > 1) for (const l of leaves[n]) columns[`${n}.${l}`].push(plain(v[l]));
          else columns[n].push(plain(v));
        }
      };
      if (names.length) await treeProcess(tree, sel);
      out.trees[`${path};${k.fCycle}`] = { entries: tree.fEntries, title: tree.fTitle, branches: names, columns };
    }
  }
}

await walk(file, '');
process.stdout.write(JSON.stringify(out, (key, v) => (typeof v === 'bigint' ? Number(v) : v)));

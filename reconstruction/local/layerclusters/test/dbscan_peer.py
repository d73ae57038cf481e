#!/usr/bin/env python3
"""Compares the imaging algorithm's density clustering of one layer with scikit-learn's DBSCAN on
the same hits: well-separated showers (Gaussian, 1 cm wide, cut at 2.5 cm, at least 15 cm apart). DBSCAN with
eps equal to the critical distance and one sample per core point groups the hits into connected
components; the imaging algorithm must find the same partition (adjusted Rand index 1).

  dbscan_peer.py TOOL [--showers N] [--hits-per-shower M] [--seed S]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from sklearn.cluster import DBSCAN
from sklearn.metrics import adjusted_rand_score


def showers(rng, count, per_shower):
    centres = []
    while len(centres) < count:
        c = rng.uniform(-150, 150, size=2)
        if all(np.hypot(*(c - o)) > 15 for o in centres):
            centres.append(c)
    hits, truth = [], []
    for k, c in enumerate(centres):
        # Gaussian, 1 cm wide, cut at 2.5 cm: no shower hit lies apart from its shower.
        xy = c + rng.normal(0, 1.0, size=(4 * per_shower, 2))
        xy = xy[np.hypot(*(xy - c).T) < 2.5][:per_shower]
        # Energy falls with the distance from the shower axis.
        e = 2.0 * np.exp(-np.hypot(*(xy - c).T)) + 0.01
        hits.append(np.column_stack([xy, e]))
        truth += [k] * per_shower
    return np.vstack(hits), np.array(truth)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("--showers", type=int, default=40)
    ap.add_argument("--hits-per-shower", type=int, default=100)
    ap.add_argument("--seed", type=int, default=22)
    ap.add_argument("--dc", type=float, default=2.0)
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    hits, truth = showers(rng, args.showers, args.hits_per_shower)
    with tempfile.TemporaryDirectory() as tmp:
        hit_file, out_file = os.path.join(tmp, "hits.txt"), os.path.join(tmp, "labels.txt")
        np.savetxt(hit_file, hits, fmt="%.6f")
        subprocess.run([args.tool, hit_file, out_file, str(args.dc), "9"], check=True)
        lines = open(out_file).read().split("\n")
    ours = np.array([int(v) for v in lines if v and not v.startswith("time_s")])
    ours_time = float([v for v in lines if v.startswith("time_s")][0].split()[1])
    start = time.perf_counter()
    peer = DBSCAN(eps=args.dc, min_samples=1).fit(hits[:, :2]).labels_
    peer_time = time.perf_counter() - start
    ari = adjusted_rand_score(peer, ours)
    print(f"hits {len(hits)}, showers {args.showers}: imaging clusters {len(set(ours) - {-1})}, "
          f"DBSCAN clusters {len(set(peer) - {-1})}, unclustered by imaging {int((ours == -1).sum())}")
    print(f"adjusted Rand index {ari:.6f}; against the true showers: imaging "
          f"{adjusted_rand_score(truth, ours):.6f}, DBSCAN {adjusted_rand_score(truth, peer):.6f}")
    print(f"time: imaging {ours_time * 1e3:.3f} ms, DBSCAN {peer_time * 1e3:.3f} ms")
    if ari != 1.0 or (ours == -1).any():
        print("FAIL: the two clusterings differ", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

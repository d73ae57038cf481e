/*
 * Turns the text of a particle table into a lookup table, or throws an error that names the source
 * and the line. readFile opens the file and passes the stream to read, which strips comments,
 * skips blank lines and gives each remaining line to parseLine. That splits the line into fields
 * and checks each number before a ParticleData is made. Reading stops at the first bad line, so a
 * caller never gets a partly filled table.
 */
#include "platform/pdt/ParticleDataTable.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/framework/Exception.h"

namespace HepPDT {

  namespace {

    [[noreturn]] void bad(const std::string& where, std::size_t line, const std::string& what) {
      throw vyr::Exception("BadParticleTable")
          << "Error reading the particle table: " << what << " in '" << where << "', line " << line;
    }

    // The fields are views into the given text and are valid only as long as it is. Treating '\r'
    // as a blank lets files with Windows line ends through.
    std::vector<std::string_view> fields(std::string_view text) {
      std::vector<std::string_view> out;
      std::size_t i = 0;
      while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
          ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
          ++i;
        if (i > start)
          out.push_back(text.substr(start, i - start));
      }
      return out;
    }

    // The whole field must be used up. For an integer, "1.5" stops at the point and is refused,
    // not cut to 1, and a value too large for the type comes back as an error.
    template <typename T>
    bool number(std::string_view s, T& value) {
      const char* end = s.data() + s.size();
      const auto [ptr, ec] = std::from_chars(s.data(), end, value);
      return ec == std::errc() && ptr == end;
    }

    ParticleData parseLine(std::string_view text, const std::string& where, std::size_t line) {
      const auto f = fields(text);
      if (f.size() != 5)
        bad(where, line, "expected 5 fields (pdgId name threeCharge mass lifetime), found " + std::to_string(f.size()));
      int pid = 0, threeCharge = 0;
      double mass = 0, lifetime = 0;
      if (!number(f[0], pid) || pid == 0)
        bad(where, line, "pdgId '" + std::string(f[0]) + "' is not a non-zero integer");
      if (!number(f[2], threeCharge))
        bad(where, line, "threeCharge '" + std::string(f[2]) + "' is not an integer");
      // from_chars accepts "nan" and "inf", and a comparison with NaN is false, so mass < 0 alone
      // would let NaN in.
      if (!number(f[3], mass) || !std::isfinite(mass) || mass < 0)
        bad(where, line, "mass '" + std::string(f[3]) + "' is not a finite number >= 0");
      if (!number(f[4], lifetime) || !std::isfinite(lifetime) || lifetime < 0)
        bad(where, line, "lifetime '" + std::string(f[4]) + "' is not a finite number >= 0");
      return ParticleData(pid, std::string(f[1]), threeCharge, mass, lifetime);
    }

  }  // namespace

  ParticleDataTable ParticleDataTable::read(std::istream& in, const std::string& where) {
    ParticleDataTable table(where);
    std::string text;
    std::size_t line = 0;
    while (std::getline(in, text)) {
      // Counted before anything is skipped, so that the number in an error matches the line in an
      // editor.
      ++line;
      std::string_view view(text);
      if (const auto hash = view.find('#'); hash != std::string_view::npos)
        view = view.substr(0, hash);
      if (fields(view).empty())
        continue;
      // The view points into text, which the next getline overwrites. This is fine because
      // parseLine copies the name into a string.
      const ParticleData p = parseLine(view, where, line);
      if (!table.addParticle(p))
        bad(where, line, "pdgId " + std::to_string(p.pid()) + " is listed twice");
    }
    if (table.size() == 0)
      bad(where, line, "no particles");
    return table;
  }

  ParticleDataTable ParticleDataTable::readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
      throw vyr::Exception("FileNotFound") << "cannot open the particle table '" << path << "'";
    return read(in, path);
  }

}  // namespace HepPDT

// A malformed or incomplete description gives an error naming the file and the entry.

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometryDescription.h"
#include "platform/testing/ExpectThrow.h"

namespace {
  // A section that parses without error and is the base of the silicon cases. The cases edit it as
  // text, so its exact spacing and number format matter: changing "321.0" to "321" here would
  // leave several replacements with nothing to match. It has two layers because the ordering
  // checks on z and layer number compare an entry with the one before it.
  const char* kSilicon = R"({"name": "VexelEESensitive", "detector": 8, "waferSize": 16.72,
      "thicknessRadii": [30.0, 40.0],
      "layers": [{"layer": 1, "z": 320.0, "rMin": 20.0, "rMax": 50.0},
                 {"layer": 2, "z": 321.0, "rMin": 20.0, "rMax": 50.0}]})";
  // Three radii bound two rings, 40 to 44 and 44 to 48, so lastRing 2 is the highest value
  // accepted and the case that sets it to 3 is refused.
  const char* kScint = R"({"name": "VexelHEScintillatorSensitive", "detector": 10,
      "ringRadii": [40.0, 44.0, 48.0],
      "layers": [{"layer": 3, "z": 370.0, "firstRing": 1, "lastRing": 2, "nPhi": 36}]})";

  // The argument may hold several sections joined by commas, which is how the repeated-section
  // case puts the same section in twice.
  std::string wrap(const std::string& section) { return std::string(R"({"sections": [)") + section + "]}"; }

  // Changes the first match only. For example "rMin": 20.0, "rMax": 50.0}, with its closing comma
  // matches layer 1, because layer 2 ends the list without a comma. The string is taken by value,
  // so the shared base text stays as it is.
  std::string replace(std::string s, const std::string& from, const std::string& to) {
    const auto pos = s.find(from);
    // A search text that is not found is reported, since the case would otherwise run on the
    // unedited description.
    EXPECT_NE(pos, std::string::npos) << from;
    // std::string::replace throws std::out_of_range when given npos, so the edit is skipped and
    // the text is returned unchanged.
    if (pos != std::string::npos)
      s.replace(pos, from.size(), to);
    return s;
  }
}  // namespace

struct BadCase {
  // Used as the suffix of the generated test name, so it must be unique within the suite and hold
  // only letters, digits and underscores.
  std::string name;
  std::string text;
  std::string category;
  std::string entry;  // the message must name this entry
};

class MalformedDescription : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedDescription, ErrorNamesFileAndEntry) {
  const auto& c = GetParam();
  // Parsing and building the detector are both inside the checked expression, so an error raised
  // at either stage satisfies the case. The file name is only a label passed along with the text,
  // and the message has to quote it.
  EXPECT_THROW_CATEGORY(VexelDetectorGeometry d(std::make_shared<const VexelGeometryDescription>(
                            VexelGeometryDescription::parse(c.text, "broken-geometry.json"))),
                        c.category, "'broken-geometry.json'", c.entry);
}

// Entry paths count from zero, so layers[1] is the second layer. The two integers beyond 32 bits
// are picked to wrap into plausible values: 4294967304 is 2^32 + 8 and would narrow to detector 8,
// and -4294967295 would narrow to layer 1, so a range check made after narrowing would miss them.
// 1e400 is larger than a double can hold and is reported as a JSON error, not as an error of the
// entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDescription,
    ::testing::Values(
        BadCase{"notJson", "{\"sections\": [", "BadGeometryFile", "not valid JSON"},
        BadCase{"notObject", "[1, 2]", "BadGeometryFile", "must hold a JSON object"},
        BadCase{"noSections", "{}", "BadGeometryFile", "'sections' is missing"},
        BadCase{"emptySections", R"({"sections": []})", "BadGeometryFile", "'sections' must not be empty"},
        BadCase{"missingZ", wrap(replace(kSilicon, R"("z": 321.0, )", "")), "BadGeometryFile",
                "'sections[0].layers[1].z' is missing"},
        BadCase{"zAsString", wrap(replace(kSilicon, "320.0", "\"320\"")), "BadGeometryFile",
                "'sections[0].layers[0].z' must be a number"},
        BadCase{"zDescending", wrap(replace(kSilicon, "321.0", "319.0")), "BadGeometryFile",
                "'sections[0].layers[1].z' must be above"},
        BadCase{"layerRepeated", wrap(replace(kSilicon, R"("layer": 2)", R"("layer": 1)")), "BadGeometryFile",
                "'sections[0].layers[1].layer' must be above"},
        BadCase{"layerFractional", wrap(replace(kSilicon, R"("layer": 2)", R"("layer": 2.5)")), "BadGeometryFile",
                "'sections[0].layers[1].layer' must be an integer"},
        BadCase{"layerTooLarge", wrap(replace(kSilicon, R"("layer": 2)", R"("layer": 32)")), "BadGeometryFile",
                "'sections[0].layers[1].layer' must lie in 1..31"},
        BadCase{"rMaxBelowRMin",
                wrap(replace(kSilicon, R"("rMin": 20.0, "rMax": 50.0},)", R"("rMin": 60.0, "rMax": 50.0},)")),
                "BadGeometryFile", "'sections[0].layers[0].rMax' must be above rMin"},
        BadCase{"badDetector", wrap(replace(kSilicon, R"("detector": 8)", R"("detector": 4)")), "BadGeometryFile",
                "'sections[0].detector' must be 8"},
        BadCase{"noWaferSize", wrap(replace(kSilicon, R"("waferSize": 16.72,)", "")), "BadGeometryFile",
                "'sections[0].waferSize' is missing"},
        BadCase{"thicknessRadiiUnordered", wrap(replace(kSilicon, "[30.0, 40.0]", "[40.0, 30.0]")), "BadGeometryFile",
                "'sections[0].thicknessRadii[1]' must be above"},
        BadCase{"tooManyThicknessRadii", wrap(replace(kSilicon, "[30.0, 40.0]", "[30.0, 40.0, 50.0]")),
                "BadGeometryFile", "'sections[0].thicknessRadii' holds 3 radii"},
        BadCase{"layerNotObject",
                wrap(replace(kSilicon, R"({"layer": 1, "z": 320.0, "rMin": 20.0, "rMax": 50.0})", "7")),
                "BadGeometryFile", "'sections[0].layers[0]' must be an object"},
        BadCase{"waferOverflow",
                wrap(replace(kSilicon, R"("rMin": 20.0, "rMax": 50.0},)", R"("rMin": 20.0, "rMax": 400.0},)")),
                "BadGeometryFile", "layers[0]' (layer 1, rMax 400) needs wafer coordinates beyond"},
        BadCase{"lastRingBeyondRings", wrap(replace(kScint, R"("lastRing": 2)", R"("lastRing": 3)")), "BadGeometryFile",
                "'sections[0].layers[0].lastRing' must lie in firstRing..2"},
        BadCase{"ringsUnordered", wrap(replace(kScint, "44.0", "39.0")), "BadGeometryFile",
                "'sections[0].ringRadii[1]' must be above"},
        BadCase{"nPhiMissing", wrap(replace(kScint, R"(, "nPhi": 36)", "")), "BadGeometryFile",
                "'sections[0].layers[0].nPhi' is missing"},
        BadCase{"detectorBeyondInt", wrap(replace(kSilicon, R"("detector": 8)", R"("detector": 4294967304)")),
                "BadGeometryFile", "'sections[0].detector' is out of range, found 4294967304"},
        BadCase{"layerBelowInt", wrap(replace(kSilicon, R"("layer": 2)", R"("layer": -4294967295)")), "BadGeometryFile",
                "'sections[0].layers[1].layer' is out of range"},
        BadCase{"numberBeyondDouble", wrap(replace(kSilicon, "321.0", "1e400")), "BadGeometryFile", "not valid JSON"},
        BadCase{"sectionRepeated", wrap(std::string(kSilicon) + "," + kSilicon), "BadGeometryFile",
                "'sections[1].name' repeats section 'VexelEESensitive'"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// A file that cannot be found has its own category, distinct from the one used for bad content.
TEST(DescriptionFile, MissingFileIsNamed) {
  EXPECT_THROW_CATEGORY(VexelGeometryDescription::read("/nonexistent/geometry.json"), "FileNotFound",
                        "/nonexistent/geometry.json");
}

TEST(DescriptionFile, DevicesAndDirectoriesAreRefused) {
  // Both paths exist, so they are not missing files. /dev/zero never reaches an end, so reading it
  // to the end would not finish; the refusal has to come before the content is read.
  for (const char* path : {"/dev/zero", "/tmp"}) {
    try {
      VexelGeometryDescription::read(path);
      // Reached only when read returns normally. ADD_FAILURE does not leave the test, so the other
      // path is still tried.
      ADD_FAILURE() << path;
    } catch (const vyr::Exception& e) {
      EXPECT_NE(e.message().find("is not a regular file"), std::string::npos) << e.message();
    }
  }
}

TEST(DescriptionFile, ReadFromDiskNamesThePath) {
  const std::string path = "broken-on-disk.json";
  {
    // The inner block closes the stream, which flushes the text to disk before read opens the same
    // path.
    std::ofstream out(path);
    out << wrap(replace(kSilicon, R"("z": 321.0, )", ""));
  }
  EXPECT_THROW_CATEGORY(VexelGeometryDescription::read(path), "BadGeometryFile", "'broken-on-disk.json'",
                        "sections[0].layers[1].z");
  std::remove(path.c_str());
}

// The base section gives neither thickness nor waferGap, so the values checked here are the
// defaults filled in by the parser.
TEST(DescriptionFile, CommentsAreAllowedAndDefaultsApply) {
  auto d = VexelGeometryDescription::parse("// the EE only\n" + wrap(kSilicon), "ok.json");
  // Must stop the test on failure, because the next lines index sections[0].
  ASSERT_EQ(d.sections.size(), 1u);
  EXPECT_EQ(d.sections[0].thickness, (std::vector<double>{120, 200, 300}));
  EXPECT_EQ(d.sections[0].waferGap, 0.0);
  EXPECT_NE(d.section("VexelEESensitive"), nullptr);
  // An unknown section name gives a null pointer and not an exception, so callers have to check
  // the result.
  EXPECT_EQ(d.section("nothing"), nullptr);
}

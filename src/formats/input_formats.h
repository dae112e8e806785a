#pragma once
// The table of the input formats: for each, its name, its reader, how it is
// recognised, its fuzz target and the files the window offers for it. Every
// list of the formats (the names --from and --format take, detection, the
// conversion, the fuzz targets, the window's file filter) is read from this
// table, so that a format is added with one row.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/convert.h"
#include "formats/text_lines.h"

namespace migrastat::formats {

// The content as detection reads it: the bytes, split into lines only when a
// recogniser asks, and the question that two formats share (does every data
// line hold five fields, and do those rows pair up as a STRUCTURE matrix of
// three loci would) answered once.
class DetectionInput {
 public:
  DetectionInput(std::string_view bytes, const StructureLayout& layout) : bytes_(bytes), layout_(layout) {}
  std::string_view bytes() const { return bytes_; }
  const StructureLayout& layout() const { return layout_; }
  const std::vector<TextLine>& lines() const;
  // Every data line (not blank, not a '%' comment) holds exactly five fields.
  bool fiveFieldsEverywhere() const;
  // ... and the rows pair up as a two-row STRUCTURE matrix of three loci in
  // the default layout (see detect.cpp).
  bool fiveColumnStructure() const;

 private:
  std::string_view bytes_;
  const StructureLayout& layout_;
  mutable std::vector<TextLine> lines_;
  mutable bool split_ = false;
  mutable int fiveFields_ = -1, fiveColumnStructure_ = -1;  // -1: not asked yet
};

// Reads a whole input held in memory as the format, with the options of the
// conversion; notices it has for the user go to notices. Throws FormatError.
using FormatReader = ImportedData (*)(std::string_view bytes, const std::string& fileName,
                                      const ConvertOptions& options, std::vector<std::string>& notices);

struct InputFormat {
  SourceFormat format;
  // What --from (convert) and --format (run) call it.
  const char* name;
  // Its paragraph of the Formats help, lines of 80 columns at most.
  const char* help;
  // Null for auto (which detects) and for the program's own format (which
  // the run reads itself).
  FormatReader read;
  // Whether the content is in this format; null for auto. detectionRank
  // orders the recognisers, 1 first: the first to take the content names its
  // format. Content that none takes is given to the run as the program's own
  // format (detectFormat), for its reader to refuse line by line.
  bool (*recognises)(const DetectionInput& input);
  int detectionRank;
  // A file in this format needs a population map (--pop-map), which every
  // other format refuses.
  bool needsPopulationMap;
  // What in the imported data suggests that it was read with the wrong
  // layout options (structureLayoutDoubts); null for a format without them.
  std::vector<std::string> (*layoutDoubts)(const ImportedData& data, const StructureLayout& layout);
  // The fuzz target of its reader: build/bin/formats_fuzz_NAME and the
  // sanitizer build's fuzz_formats_NAME, whose harness (fuzz/formats/) takes
  // the row of that name; null for none.
  const char* fuzzTarget;
  // The file-name patterns the window's open dialog offers for it, blank
  // separated; empty for a format the window does not read.
  const char* windowPatterns;
};

// Every format, in the order of their names in the help and the window:
// auto, native, genepop, structure, genalex, vcf.
std::span<const InputFormat> inputFormats();
const InputFormat& inputFormat(SourceFormat format);

// The window's open dialog's filter of the files a run reads: "Genotype
// files (*.txt *.dat ...)", the patterns of every format in table order.
std::string genotypeFileFilter();

}  // namespace migrastat::formats

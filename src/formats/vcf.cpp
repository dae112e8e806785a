// VCF and BCF files, read with htslib from the bytes in memory (plain,
// bgzipped or BCF): one locus per record, one individual per sample that the
// population map places.
//   - Loci are named by the ID column, or CHROM:POS when it is '.'.
//   - Alleles are numbered as in the file, REF 0 and the ALTs 1, 2, ...; the
//     label of allele n is n + 1 (REF "1", the first ALT "2", ...), since the
//     genotype format reads the label 0 as missing.
//   - A call "./." or "." is missing; so is a half-missing one ("./1", "1/."),
//     as a genotype with a missing half is in every imported format. Phased
//     and unphased calls read alike.
//   - A haploid or polyploid call, a record without GT and an allele number
//     beyond the record's alleles are refused, naming the site (CHROM:POS)
//     and the sample.
// Messages name the line of a VCF (bgzipped or not) and the record of a BCF.
// One pass over the records serves both readers: readVcf, whose data become
// the program's own text (convert), and readVcfContents, which fills the
// genotype reader's tables that text would give (run), without the text.
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/genotype_files.h"
#include "formats/text_lines.h"
#include "formats/vcf_contents.h"

namespace migrastat::formats {
namespace {

// htslib writes its own warnings and errors to standard error; the reader's
// messages say what is wrong instead. Its log level is process-wide, set
// once to off.
void silenceHtslib() {
  static std::once_flag once;
  std::call_once(once, [] { hts_set_log_level(HTS_LOG_OFF); });
}

struct HtsCloser {
  void operator()(htsFile* fp) const { hts_close(fp); }
};
struct HeaderCloser {
  void operator()(bcf_hdr_t* hdr) const { bcf_hdr_destroy(hdr); }
};
struct RecordCloser {
  void operator()(bcf1_t* rec) const { bcf_destroy(rec); }
};
struct GtBuffer {
  int32_t* values = nullptr;
  int capacity = 0;
  ~GtBuffer() { std::free(values); }
};

// An htslib file over a copy of the bytes (htslib owns and frees it).
std::unique_ptr<htsFile, HtsCloser> openInMemory(std::string_view bytes, const std::string& fileName) {
  silenceHtslib();
  char* buffer = static_cast<char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!buffer) throw FormatError(fileName, 0, "is too large to be read into memory");
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  hFILE* stream = hopen("mem:", "r:", buffer, bytes.size());
  if (!stream) {
    std::free(buffer);
    throw FormatError(fileName, 0, "cannot be read");
  }
  htsFile* fp = hts_hopen(stream, fileName.c_str(), "r");
  if (!fp) {
    if (hclose(stream) != 0) {
      // nothing more to say: the file is refused below either way
    }
    return nullptr;
  }
  return std::unique_ptr<htsFile, HtsCloser>(fp);
}

bool isVariantFormat(htsFile* fp) {
  const htsExactFormat format = hts_get_format(fp)->format;
  return format == vcf || format == bcf;
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

std::string callText(const int32_t* values, int n) {
  std::string text;
  for (int k = 0; k < n; ++k) {
    if (k > 0) text += bcf_gt_is_phased(values[k]) ? '|' : '/';
    text += bcf_gt_is_missing(values[k]) ? std::string(".") : std::to_string(bcf_gt_allele(values[k]));
  }
  return text;
}

}  // namespace

bool looksLikeVcf(std::string_view bytes) {
  // Text VCF starts with its fileformat line; BCF with its magic; either may
  // be bgzipped (gzip's magic), which htslib looks inside.
  if (startsWith(bytes, "##fileformat=VCF")) return true;
  if (!startsWith(bytes, "BCF\2") && !startsWith(bytes, "\x1f\x8b")) return false;
  const auto fp = openInMemory(bytes, "");
  return fp && isVariantFormat(fp.get());
}

namespace {

// The label of allele n of a record in the converted text, and its length.
std::string alleleLabel(std::int32_t allele) { return std::to_string(allele + 1); }
std::size_t labelLength(std::int32_t allele) {
  std::size_t digits = 1;
  for (std::int64_t label = std::int64_t{allele} + 1; label >= 10; label /= 10) ++digits;
  return digits;
}

// The calls of one record, two per individual: the allele numbers of the
// record (REF 0, ALT 1, ...), or kNoCall for both of a missing genotype.
constexpr std::int32_t kNoCall = -1;

// Reads the header and every record, in file order. data gets the
// individuals (without genotypes), their populations and the loci as they
// are read; onRecord(calls) is called once per record after its locus
// name was added. Every fault of the file is refused here, naming its line
// or record, whatever onRecord does with the calls.
template <typename OnRecord>
void readVcfRecords(std::string_view bytes, const std::string& fileName, const PopulationMap& map,
                    std::size_t byteLimit, UnmappedSamples unmapped, std::vector<std::string>& notices,
                    ImportedData& data, OnRecord&& onRecord) {
  const auto fp = openInMemory(bytes, fileName);
  if (!fp || !isVariantFormat(fp.get())) throw FormatError(fileName, 0, "is not a VCF or BCF file");
  const bool binary = hts_get_format(fp.get())->format == bcf;
  const std::unique_ptr<bcf_hdr_t, HeaderCloser> header(bcf_hdr_read(fp.get()));
  if (!header)
    throw FormatError(fileName, binary ? 0 : static_cast<int>(fp->lineno),
                      "the header cannot be read (meta-information lines, then the #CHROM line with the "
                      "sample names)");
  bcf_hdr_t* hdr = header.get();
  const int nSamples = bcf_hdr_nsamples(hdr);
  if (nSamples == 0) throw FormatError(fileName, 0, "the file holds no samples");

  // The samples the map places, in file order; populations in order of
  // their first sample.
  std::map<std::string, std::string, std::less<>> populationOf(map.entries.begin(), map.entries.end());
  std::map<std::string, int> populationIndex;
  std::vector<int> kept;  // sample numbers of the individuals
  std::vector<std::string> left;
  for (int s = 0; s < nSamples; ++s) {
    const std::string name = hdr->samples[s];
    const auto found = populationOf.find(name);
    if (found == populationOf.end()) {
      left.push_back(name);
      continue;
    }
    const auto [at, added] = populationIndex.emplace(found->second, static_cast<int>(data.populations.size()));
    if (added) data.populations.push_back(found->second);
    kept.push_back(s);
    data.individuals.push_back({name, at->second, 0, {}});
  }
  if (!left.empty()) {
    std::string names;
    for (std::size_t k = 0; k < left.size() && k < 5; ++k) names += (k ? ", " : "") + left[k];
    if (left.size() > 5) names += ", ...";
    const std::string count = std::to_string(left.size()) + (left.size() == 1 ? " sample" : " samples");
    if (unmapped == UnmappedSamples::Refuse)
      throw FormatError(fileName, 0,
                        count + " of the file " + (left.size() == 1 ? "has" : "have") + " no population in " +
                            map.fileName + " (" + names +
                            "); give every sample one, or leave them out with --unmapped-samples drop");
    notices.push_back("left out " + count + " without a population in " + map.fileName + " (" + names + ")");
  }
  if (kept.empty()) throw FormatError(fileName, 0, "none of its samples has a population in " + map.fileName);

  // The converted text has a line per individual and locus of at least the
  // names, the alleles and five separators.
  std::size_t perLocus = 0;
  for (const ImportedIndividual& ind : data.individuals)
    perLocus += ind.name.size() + data.populations[static_cast<std::size_t>(ind.population)].size() + 5;
  std::size_t converted = 0;

  const std::unique_ptr<bcf1_t, RecordCloser> record(bcf_init());
  if (!record) throw FormatError(fileName, 0, "is too large to be read into memory");
  bcf1_t* rec = record.get();
  GtBuffer gt;
  std::vector<std::int32_t> calls(2 * kept.size());
  for (int number = 1;; ++number) {
    const int status = bcf_read(fp.get(), hdr, rec);
    const int line = binary ? 0 : static_cast<int>(fp->lineno);
    const std::string at = binary ? "record " + std::to_string(number) + ": " : std::string();
    if (status == -1) break;
    const int broken = rec->errcode & ~(BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF);
    if (status < -1 || broken || bcf_unpack(rec, BCF_UN_STR) != 0)
      throw FormatError(fileName, line, at + "the record cannot be read (not a well-formed VCF record)");
    if (rec->pos < 0) throw FormatError(fileName, line, at + "POS is not a position (a whole number from 1)");
    const char* chrom = bcf_hdr_id2name(hdr, rec->rid);
    const std::string site = std::string(chrom ? chrom : "?") + ":" + std::to_string(rec->pos + 1);
    auto fault = [&](const std::string& what) {
      return FormatError(fileName, line, at + "site " + site + ": " + what);
    };
    auto sampleFault = [&](const std::string& sample, const std::string& what) {
      return FormatError(fileName, line, at + "site " + site + ", sample " + sample + ": " + what);
    };

    // htslib ends the process on a GT field of a type other than integers
    // (a header declaring GT as Float, a damaged BCF): refused here first.
    if (bcf_unpack(rec, BCF_UN_FMT) != 0) throw fault("the FORMAT fields cannot be read");
    const bcf_fmt_t* gtField = bcf_get_fmt(hdr, rec, "GT");
    if (gtField && gtField->type != BCF_BT_INT8 && gtField->type != BCF_BT_INT16 && gtField->type != BCF_BT_INT32)
      throw fault("the GT field cannot be read (GT must be declared Type=String in the header)");
    const int n = bcf_get_genotypes(hdr, rec, &gt.values, &gt.capacity);
    if (n == -3) throw fault("the record has no GT field; only genotype calls are read");
    if (n < 0 || n % nSamples != 0) throw fault("the GT field cannot be read");
    const int perSample = n / nSamples;
    const std::string id = rec->d.id ? rec->d.id : ".";
    data.loci.push_back(id == "." ? site : id);
    converted += perLocus + kept.size() * data.loci.back().size();

    for (std::size_t k = 0; k < kept.size(); ++k) {
      const int32_t* call = gt.values + static_cast<std::ptrdiff_t>(kept[k]) * perSample;
      int ploidy = 0;
      while (ploidy < perSample && call[ploidy] != bcf_int32_vector_end) ++ploidy;
      calls[2 * k] = calls[2 * k + 1] = kNoCall;
      if (ploidy == 0 || (ploidy == 1 && bcf_gt_is_missing(call[0]))) {
        converted += 3;
        continue;
      }
      if (ploidy != 2)
        throw sampleFault(data.individuals[k].name, std::string(ploidy == 1 ? "haploid" : "polyploid") + " call \"" +
                                                        callText(call, ploidy) + "\"; only diploid calls are read");
      if (bcf_gt_is_missing(call[0]) || bcf_gt_is_missing(call[1])) {
        converted += 3;
        continue;
      }
      for (int j = 0; j < 2; ++j) {
        const int allele = bcf_gt_allele(call[j]);
        if (allele < 0 || allele >= static_cast<int>(rec->n_allele))
          throw sampleFault(data.individuals[k].name, "the call names allele " + std::to_string(allele) +
                                                          " but the site has " + std::to_string(rec->n_allele) +
                                                          " alleles (REF 0, ALT 1, ...)");
        calls[2 * k + static_cast<std::size_t>(j)] = allele;
        converted += labelLength(allele);
      }
    }
    onRecord(calls);
    if (converted > byteLimit)
      throw FormatError(fileName, line,
                        at + "the converted genotype text would be larger than " + std::to_string(byteLimit >> 20) +
                            " MiB, the most a run reads");
  }
  if (data.loci.empty()) throw FormatError(fileName, 0, "the file holds no records");
}

}  // namespace

ImportedData readVcf(std::string_view bytes, const std::string& fileName, const PopulationMap& map,
                     std::size_t byteLimit, UnmappedSamples unmapped, std::vector<std::string>& notices) {
  ImportedData data;
  readVcfRecords(bytes, fileName, map, byteLimit, unmapped, notices, data, [&](const std::vector<std::int32_t>& calls) {
    for (std::size_t k = 0; k < data.individuals.size(); ++k) {
      ImportedGenotype genotype;
      if (calls[2 * k] != kNoCall) {
        genotype.first = alleleLabel(calls[2 * k]);
        genotype.second = alleleLabel(calls[2 * k + 1]);
      }
      data.individuals[k].genotypes.push_back(std::move(genotype));
    }
  });
  return data;
}

GenotypeFileContents readVcfContents(std::string_view bytes, const std::string& fileName, const ConvertOptions& options,
                                     std::vector<std::string>& notices) {
  const PopulationMap map = readOptionsPopulationMap(options, fileName);
  return readVcfContents(bytes, fileName, map, options, notices);
}

GenotypeFileContents readVcfContents(std::string_view bytes, const std::string& fileName, const PopulationMap& map,
                                     const ConvertOptions& options, std::vector<std::string>& notices) {
  // Each record's genotypes as the reader codes them: the 0-based number of
  // the allele's label at the locus, labels numbered in order of first
  // appearance (individual by individual, first allele before second), and
  // kMissing0 for both halves of a missing genotype, as the text "0 0" reads.
  ImportedData data;  // individuals, populations and loci; no genotypes
  std::vector<std::vector<std::int32_t>> byLocus;
  std::vector<LabelTable> alleleLabels(1);  // [locus]; entry 0 unused
  std::vector<std::size_t> longestLabel(1, 0);
  std::vector<std::int32_t> numberOf;  // [allele of the record]: its label's number, 0 before it is seen
  std::vector<std::int32_t> seen;
  auto onRecord = [&](const std::vector<std::int32_t>& calls) {
    LabelTable& labels = alleleLabels.emplace_back();
    std::vector<std::int32_t>& row = byLocus.emplace_back(calls.size());
    std::size_t longest = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      if (calls[k] == kNoCall) {
        row[k] = kMissing0;
        continue;
      }
      const auto allele = static_cast<std::size_t>(calls[k]);
      if (allele >= numberOf.size()) numberOf.resize(allele + 1, 0);
      std::int32_t& number = numberOf[allele];
      if (number == 0) {
        number = labels.add(alleleLabel(calls[k]));
        seen.push_back(calls[k]);
        longest = std::max(longest, labelLength(calls[k]));
      }
      row[k] = number - 1;
    }
    for (std::int32_t allele : seen) numberOf[static_cast<std::size_t>(allele)] = 0;
    seen.clear();
    longestLabel.push_back(longest);
  };
  readVcfRecords(bytes, fileName, map, options.byteLimit, options.unmapped, notices, data, onRecord);
  NativeNames names = nativeNames(data, fileName, options.populationNames);
  notices.insert(notices.end(), names.notices.begin(), names.notices.end());

  const std::size_t nIndividuals = data.individuals.size();
  const std::size_t nLoci = data.loci.size();
  // The lines the text would hold, "individual population locus allele
  // allele", each within the longest the reader takes, checked in the
  // order the text is written: an individual whose longest possible line
  // fits needs no look at its loci.
  std::size_t longestLocusPart = 0;  // "locus allele allele"
  for (std::size_t l = 1; l <= nLoci; ++l) {
    const std::size_t longestGenotype = std::max<std::size_t>(3, 2 * longestLabel[l] + 1);
    longestLocusPart = std::max(longestLocusPart, names.loci[l - 1].size() + 1 + longestGenotype);
  }
  for (std::size_t k = 0; k < nIndividuals; ++k) {
    const std::string& individual = names.individuals[k];
    const std::string& population = names.populations[static_cast<std::size_t>(data.individuals[k].population)];
    const std::size_t prefix = individual.size() + 1 + population.size() + 1;
    if (prefix + longestLocusPart <= kLongestGenotypeLine) continue;
    for (std::size_t l = 1; l <= nLoci; ++l) {
      const std::int32_t* pair = byLocus[l - 1].data() + 2 * k;
      const LabelTable& labels = alleleLabels[l];
      const std::size_t genotype =
          pair[0] == kMissing0 ? 3 : labels.labelAt(pair[0] + 1)->size() + 1 + labels.labelAt(pair[1] + 1)->size();
      const std::string& locus = names.loci[l - 1];
      const std::size_t length = prefix + locus.size() + 1 + genotype;
      if (length > kLongestGenotypeLine) throw FormatError(fileName, 0, genotypeLineTooLong(individual, locus, length));
    }
  }

  GenotypeFileContents c;
  GenotypeLabels& labels = c.labels;
  for (const std::string& name : names.individuals) labels.individualLabels.add(name);
  for (const std::string& name : names.populations) labels.populationLabels.add(name);
  for (const std::string& name : names.loci) labels.locusLabels.add(name);
  labels.alleleLabels = std::move(alleleLabels);
  c.nIndividuals = static_cast<int>(nIndividuals);
  c.nPops = static_cast<int>(names.populations.size());
  c.nLoci = static_cast<int>(nLoci);
  c.nAlleles.assign(nLoci + 1, 0);
  for (std::size_t l = 1; l <= nLoci; ++l) c.nAlleles[l] = labels.alleleLabels[l].count();
  c.populationOf.assign(nIndividuals + 1, 0);
  for (std::size_t i = 1; i <= nIndividuals; ++i) c.populationOf[i] = data.individuals[i - 1].population + 1;
  data = ImportedData();
  const std::size_t cells = (nIndividuals + 1) * (nLoci + 1);
  c.pairs.assign(cells * 2, 0);
  c.lineRead.assign(cells, 0);
  c.missing.assign(cells, 0);
  // Locus rows into individual rows, a block of loci at a time (each row
  // freed once copied).
  constexpr std::size_t kBlock = 64;
  for (std::size_t first = 1; first <= nLoci; first += kBlock) {
    const std::size_t last = std::min(nLoci, first + kBlock - 1);
    for (std::size_t i = 1; i <= nIndividuals; ++i)
      for (std::size_t l = first; l <= last; ++l) {
        const std::int32_t* pair = byLocus[l - 1].data() + 2 * (i - 1);
        const std::size_t at = i * (nLoci + 1) + l;  // GenotypeFileContents::cell
        c.pairs[at * 2] = pair[0];
        c.pairs[at * 2 + 1] = pair[1];
        c.lineRead[at] = 1;
        c.missing[at] = pair[0] == kMissing0 ? 1 : 0;
      }
    for (std::size_t l = first; l <= last; ++l) std::vector<std::int32_t>().swap(byLocus[l - 1]);
  }
  c.populationMembers.assign(static_cast<std::size_t>(c.nPops) + 1, {});
  for (std::size_t i = 1; i <= nIndividuals; ++i)
    c.populationMembers[static_cast<std::size_t>(c.populationOf[i])].push_back(static_cast<int>(i));
  return c;
}

}  // namespace migrastat::formats

/*
 * Checks the ZIP writer and reader against each other and against archives written by minizip.
 * Entries written by ZipWriter are stored (method 0) and read back by name through ZipReader,
 * which lists files but not folders. The writer's size bound, duplicate-name refusals and reserve
 * arithmetic are pinned to exact messages and byte counts. The reader is held to ZipLimits when
 * inflating, can return just the start of an entry, and turns each kind of damaged input into one
 * fixed message, reported either by open or by read.
 */
#include "files/zip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <minizip/zip.h>

namespace kindra {
namespace {

// The span points into s and is only valid while s lives; the temporaries passed below last until
// the end of the call they appear in.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Zip, StoredEntriesRoundTripAndFoldersAreSkipped) {
  ZipWriter w;
  ASSERT_TRUE(w.addDirectory("px/").ok());
  ASSERT_TRUE(w.addFile("px/a.png", bytesOf("hello")).ok());
  ASSERT_TRUE(w.addFile("empty", {}).ok());
  auto archive = w.finish();
  ASSERT_TRUE(archive.ok()) << archive.error();
  auto r = ZipReader::open(archive.value());
  ASSERT_TRUE(r.ok()) << r.error();
  // Two entries, not three: the "px/" folder is written but the reader does not list it, while the
  // zero-length "empty" file is listed.
  ASSERT_EQ(r.value().entries().size(), 2u);
  EXPECT_EQ(r.value().entries()[0].name, "px/a.png");
  // Method 0 is the ZIP number for stored, uncompressed data, which is what ZipWriter writes.
  EXPECT_EQ(r.value().entries()[0].method, 0);
  auto a = r.value().read("px/a.png");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.value().data()), a.value().size()), "hello");
  // An empty entry reads back as zero bytes rather than as an error.
  EXPECT_EQ(r.value().read("empty").value().size(), 0u);
  EXPECT_FALSE(r.value().read("missing").ok());
}

TEST(Zip, WriterRefusesToPassItsBoundInsteadOfWrapping) {
  // With the layout checked in the reserve test, one 900-byte entry named "a" makes a 30 + 46 +
  // 2·1 + 900 + 22 = 1000-byte archive, exactly this bound, so the second entry cannot fit.
  ZipWriter w(1000);
  const std::vector<std::uint8_t> big(900);
  ASSERT_TRUE(w.addFile("a", big).ok());
  const Status s = w.addFile("b", big);
  ASSERT_FALSE(s.ok());
  // The wording names 4 GiB even when a smaller bound was given to the constructor.
  EXPECT_EQ(s.message(), "the archive would pass 4 GiB");
}

TEST(Zip, WriterRefusesANameItAlreadyHolds) {
  ZipWriter w;
  ASSERT_TRUE(w.addDirectory("px/").ok());
  ASSERT_TRUE(w.addFile("px/a.png", bytesOf("first")).ok());
  const Status file = w.addFile("px/a.png", bytesOf("second"));
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.message(), "the archive would hold \"px/a.png\" twice");
  // Folders are checked for duplicates in the same way as files.
  const Status folder = w.addDirectory("px/");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.message(), "the archive would hold \"px/\" twice");
  // The refusals wrote nothing: the archive opens with the first entry.
  auto archive = w.finish();
  ASSERT_TRUE(archive.ok()) << archive.error();
  auto r = ZipReader::open(archive.value());
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.value().entries().size(), 1u);
  auto a = r.value().read("px/a.png");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.value().data()), a.value().size()), "first");
}

TEST(Zip, ReservingRoomChecksTheWholeArchiveAgainstTheBound) {
  ZipWriter small(1000);
  // The arguments are entry count, total name bytes and total data bytes: 2·(30 + 46) + 2·10 + 900
  // + 22 = 1094 passes the 1000-byte bound.
  const Status s = small.reserve(2, 10, 900);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "the archive would pass 4 GiB");

  ZipWriter w;
  // Names "a.txt" and "bb" come to 7 bytes and the two data strings to 10, matching the files
  // added next.
  ASSERT_TRUE(w.reserve(2, 7, 10).ok());
  ASSERT_TRUE(w.addFile("a.txt", bytesOf("hello")).ok());
  ASSERT_TRUE(w.addFile("bb", bytesOf("world")).ok());
  auto archive = w.finish();
  ASSERT_TRUE(archive.ok());
  // Each entry has a 30-byte local header and a 46-byte central record, each carrying the name
  // once, plus a 22-byte end record: 152 + 14 + 10 + 22 = 198 bytes.
  EXPECT_EQ(archive.value().size(), 2u * (30 + 46) + 2 * 7 + 10 + 22);  // exactly what was reserved
}

// An archive made with minizip itself, as other programs write them: entries deflated (or
// stored), names repeated if asked.
std::vector<std::uint8_t> minizipArchive(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries,
                                         int method = Z_DEFLATED) {
  // Every call writes to the same temporary path, and APPEND_STATUS_CREATE starts a new archive
  // there each time.
  const std::string path = ::testing::TempDir() + "/minizip.zip";
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    // Level 9 compression; the final 0 asks minizip for no ZIP64 records, so entries use the plain
    // 32-bit headers.
    EXPECT_EQ(zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, 9, 0), ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(z, data.data(), unsigned(data.size())), ZIP_OK);
    // Closing each entry makes minizip write its CRC and sizes before the next one starts.
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
  FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<std::uint8_t> out;
  std::uint8_t buf[4096];
  // The finished file is read back whole so the reader is tested on an in-memory buffer.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

TEST(Zip, DeflatedEntriesAreReadWithinTheirBounds) {
  // Four MiB of zeros, which deflate compresses to a tiny fraction of their size.
  const std::vector<std::uint8_t> zeros(4 << 20);
  const auto archive = minizipArchive({{"z", zeros}});
  ASSERT_LT(archive.size(), 64u << 10);  // a small file that inflates a lot
  auto generous = ZipReader::open(archive);
  ASSERT_TRUE(generous.ok());
  auto all = generous.value().read("z");
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all.value().size(), zeros.size());

  // Opening still succeeds; the 1 MiB entry limit is only enforced when the entry is read.
  ZipLimits tight;
  tight.maxEntry = 1 << 20;
  auto bounded = ZipReader::open(archive, tight);
  ASSERT_TRUE(bounded.ok());
  auto refused = bounded.value().read("z");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "\"z\" is too large to unpack");
}

TEST(Zip, StartOfAnEntryIsReadWithoutInflatingTheRest) {
  std::vector<std::uint8_t> text(1 << 20);
  // A repeating alphabet, so a wrong offset in the returned start would be visible.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = std::uint8_t('a' + i % 26);
  for (int method : {0, Z_DEFLATED}) {
    const auto archive = minizipArchive({{"t", text}}, method);
    ZipLimits tight;
    // At 4096 bytes the limit is far below the 1 MiB entry, so only a partial read can succeed.
    tight.maxEntry = 4096;  // the whole entry could not be read at all
    auto r = ZipReader::open(archive, tight);
    ASSERT_TRUE(r.ok());
    auto start = r.value().readStart("t", 1000);
    ASSERT_TRUE(start.ok()) << start.error();
    EXPECT_EQ(std::vector<std::uint8_t>(start.value().data(), start.value().data() + 1000),
              std::vector<std::uint8_t>(text.begin(), text.begin() + 1000));
    // The result is cut to exactly the requested length, not to a whole buffer or block.
    EXPECT_EQ(start.value().size(), 1000u);
    EXPECT_FALSE(r.value().read("t").ok());
  }
  // Asking for more than there is reads the whole entry, checksum included.
  ZipWriter w;
  ASSERT_TRUE(w.addFile("a.txt", bytesOf("some honest text")).ok());
  auto good = w.finish();
  std::vector<std::uint8_t> bad(good.value().data(), good.value().data() + good.value().size());
  // The data starts after the 30-byte local header and the 5-byte name, so this flips the third
  // stored byte and leaves the CRC stale.
  bad[30 + 5 + 2] ^= 0xFF;
  // Asking for 1 MiB of a 16-byte entry reads to its end, where the checksum is compared.
  auto damaged = ZipReader::open(bad).value().readStart("a.txt", 1 << 20);
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error(), "\"a.txt\" is damaged (bad checksum)");
}

// Finds the central directory record of the first entry.
std::size_t centralRecord(const std::vector<std::uint8_t>& zip) {
  // Scans for the "PK", 1, 2 signature that starts a central directory record; returns 0 when none
  // is found.
  for (std::size_t i = 0; i + 4 <= zip.size(); ++i)
    if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) return i;
  return 0;
}

TEST(Zip, HostileArchivesFailCleanly) {
  ZipWriter w;
  ASSERT_TRUE(w.addFile("a.txt", bytesOf("some honest text")).ok());
  auto good = w.finish();
  ASSERT_TRUE(good.ok());
  const std::vector<std::uint8_t> base(good.value().data(), good.value().data() + good.value().size());

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;  // of open, or of reading a.txt when open succeeds
  };
  std::vector<Case> cases;
  {
    auto b = base;
    b[30 + 5 + 2] ^= 0xFF;  // a byte of the stored data
    cases.push_back({"bad CRC", b, "\"a.txt\" is damaged (bad checksum)"});
  }
  {
    auto b = base;
    const std::size_t c = centralRecord(b);
    // Offset 24 of a central record is the 4-byte little-endian inflated size, set here to
    // 0x7FFFFFFF while the stored data stays 16 bytes.
    b.at(c + 24) = 0xFF, b.at(c + 25) = 0xFF, b.at(c + 26) = 0xFF, b.at(c + 27) = 0x7F;  // claims ~2 GiB inflated
    cases.push_back({"inflated size lie", b, "\"a.txt\" is damaged (its sizes disagree)"});
  }
  {
    auto b = base;
    const std::size_t c = centralRecord(b);
    // Offset 10 holds the compression method; 99 is not a method the reader knows.
    b.at(c + 10) = 99;  // compression method
    cases.push_back({"unknown method", b, "\"a.txt\" uses an unknown compression"});
  }
  // Forty bytes keep the local header but drop the central directory and end record.
  cases.push_back({"truncated", std::vector<std::uint8_t>(base.begin(), base.begin() + 40), "not a ZIP archive"});
  cases.push_back({"not a zip", std::vector<std::uint8_t>(100, 'x'), "not a ZIP archive"});
  // Stored entries, so the only fault is the repeated name, which open refuses.
  cases.push_back({"duplicate names", minizipArchive({{"a.txt", {'1'}}, {"a.txt", {'2'}}}, 0),
                   "the archive holds \"a.txt\" twice"});
  // Faults in the directory are reported by open; faults that open accepts must be reported when
  // a.txt is read.
  for (const Case& c : cases) {
    auto r = ZipReader::open(c.bytes);
    if (!r.ok()) {
      EXPECT_EQ(r.error(), c.error) << c.what;
      continue;
    }
    auto a = r.value().read("a.txt");
    ASSERT_FALSE(a.ok()) << c.what;
    EXPECT_EQ(a.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace kindra

// The viewer stand-in as an extension sees it: the table's slots, opening help files and
// internal files, read/seek/size with short reads, the journal and fault switches, and the
// refusal of short or damaged files (written by the fixture writer, then cut or changed).
#include <gtest/gtest.h>
#include <helpviewer/viewer.h>

#include <cstring>
#include <string>

#include "help_fixture.h"

namespace {

using helpfixture::Bytes;

// Drives the viewer only through its function table, casting numbered slots to their procedure
// types as an extension would. The fixture resets the viewer, makes a directory and afterwards
// requires that no handle is left open, so every test closes what it opened. Tests build an image
// with the fixture writer, write it to disk and open it through the table, then compare results
// and the journal. Damage cases change single bytes of a good image at offsets worked out from its
// layout.
struct Table {
  const HELP_ENTRY *t = helpviewer::FunctionTable();
  HELP_HFS open(const std::string &n) { return reinterpret_cast<HELP_OPEN_FS_PROC>(t[1])(n.c_str(), 2); }
  int16_t close(HELP_HFS fs) { return reinterpret_cast<HELP_CLOSE_FS_PROC>(t[2])(fs); }
  HELP_HF openFile(HELP_HFS fs, const char *n) { return reinterpret_cast<HELP_OPEN_FILE_PROC>(t[3])(fs, n, 2); }
  int16_t closeFile(HELP_HF f) { return reinterpret_cast<HELP_CLOSE_FILE_PROC>(t[4])(f); }
  int32_t read(HELP_HF f, void *b, int32_t n) { return reinterpret_cast<HELP_READ_PROC>(t[5])(f, b, n); }
  int32_t seek(HELP_HF f, int32_t o) { return reinterpret_cast<HELP_SEEK_PROC>(t[7])(f, o, 0); }
  int32_t size(HELP_HF f) { return reinterpret_cast<HELP_SIZE_PROC>(t[9])(f); }
};

class Viewer : public ::testing::Test {
 protected:
  // The member v fetches its table pointer when the fixture is constructed, before this Reset, so
  // the pointer has to stay valid across resets.
  void SetUp() override {
    helpviewer::Reset();
    dir_ = helpfixture::TempDir("viewer");
  }
  // Fails any test that leaves a file system or internal file open, including one that stops early
  // at an ASSERT.
  void TearDown() override { EXPECT_EQ(helpviewer::OpenHandles(), 0u); }
  // Returns the full path to pass to open. Writing the same name again replaces the file.
  std::string write(const std::string &name, const Bytes &b) {
    std::string p = dir_ + "/" + name;
    helpfixture::WriteFile(p, b);
    return p;
  }
  Table v;
  std::string dir_;
};

// The tree is a single leaf, because a capacity of 0 lets all three keywords share a page. The
// damage offsets below rely on that shape.
helpfixture::HelpFile sample() {
  helpfixture::HelpFile f;
  f.keywords = helpfixture::KeywordTree{{"alpha", "beta", "gamma"}, 0, 0};
  f.contexts = std::vector<uint32_t>{7, 9};
  return f;
}

TEST_F(Viewer, ReadsInternalFilesWithShortReadsAtTheEnd) {
  Bytes image = helpfixture::Build(sample());
  HELP_HFS fs = v.open(write("a.hlp", image));
  ASSERT_NE(fs, nullptr);
  HELP_HF f = v.openFile(fs, "|CTXOMAP");
  ASSERT_NE(f, nullptr);
  // A two-byte count and two eight-byte records: 18 bytes. The reads below follow from it: 10,
  // then the remaining 8, then 0.
  EXPECT_EQ(v.size(f), 2 + 2 * 8);
  uint8_t buf[64];
  EXPECT_EQ(v.read(f, buf, 10), 10);  // position starts at 0
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(v.read(f, buf, 64), 8);   // short read at the end
  EXPECT_EQ(v.read(f, buf, 64), 0);
  // The position counts from the start of the file; at the end of 18 bytes, seeking to 2 gives 2.
  // That skips the count, so the next byte read is the first context, 7.
  EXPECT_EQ(v.seek(f, 2), 2);
  EXPECT_EQ(v.read(f, buf, 4), 4);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(v.seek(f, -1), -1);
  EXPECT_EQ(v.read(f, buf, -1), -1);
  EXPECT_EQ(v.openFile(fs, "|NOSUCH"), nullptr);
  v.closeFile(f);
  v.close(fs);
  EXPECT_EQ(v.close(fs), -1);  // closed handles are refused, never used
}

TEST_F(Viewer, KeywordTreeOfHundredsOfKeywordsHasSeveralLevels) {
  helpfixture::KeywordTree tree;
  // Starting at 1000 keeps every number at four digits, so the keywords have equal length and are
  // already in sorted order.
  for (int i = 0; i < 300; ++i) tree.keywords.push_back("KEYWORD" + std::to_string(1000 + i));
  int levels = 0;
  Bytes t = helpfixture::BuildKeywordTree(tree, &levels);
  // At 18 bytes an entry, leaves hold 113, 113 and 74 keywords, and one index page covers all
  // three.
  EXPECT_EQ(levels, 2);
  tree.leafCapacity = 2;
  tree.indexCapacity = 2;
  // The 300-keyword tree is already in t, so shrinking the list affects only the next build.
  tree.keywords.resize(12);
  helpfixture::BuildKeywordTree(tree, &levels);
  // Twelve keywords, two to a leaf, make 6 leaves; pairing gives 3, 2 and then 1 index pages, so
  // three index levels above the leaves.
  EXPECT_EQ(levels, 4);
  helpfixture::HelpFile f;
  f.raw["|KWBTREE"] = t;
  HELP_HFS fs = v.open(write("big.hlp", helpfixture::Build(f)));
  ASSERT_NE(fs, nullptr);
  HELP_HF kw = v.openFile(fs, "|KWBTREE");
  EXPECT_NE(kw, nullptr);
  EXPECT_EQ(v.size(kw), static_cast<int32_t>(t.size()));
  v.closeFile(kw);
  v.close(fs);
}

TEST_F(Viewer, BackslashesNameDirectories) {
  std::string p = write("b.hlp", helpfixture::Build(sample()));
  std::string withBackslashes = p;
  for (char &c : withBackslashes)
    if (c == '/') c = '\\';
  HELP_HFS fs = v.open(withBackslashes);
  EXPECT_NE(fs, nullptr);
  v.close(fs);
  // The journal keeps the path as the caller spelled it, with its backslashes.
  EXPECT_EQ(helpviewer::GetJournal().opened.back(), withBackslashes);
}

// Damaged files: each is refused with the viewer's error, never read out of bounds.
TEST_F(Viewer, RefusesShortAndDamagedFiles) {
  const Bytes good = helpfixture::Build(sample());
  // Start of the tree's header within the image; its first leaf begins 38 bytes further on.
  const size_t kw = helpfixture::ContentOffset(good, "|KWBTREE");
  ASSERT_GT(kw, 0u);
  struct Case {
    const char *what;
    std::function<void(Bytes &)> damage;
    // Decides where the refusal is expected: at opening the help file, or later at opening the
    // keyword tree with the rest still usable.
    bool fileRefused;  // else only |KWBTREE is
  };
  // The tree has one page, so 50 pages or root 9 can't be right. The leaf's count sits two bytes
  // into the page: 0x0FFF claims 4095 keywords, and 0x80 in the high byte makes the signed count
  // negative.
  const Case cases[] = {
      {"empty", [](Bytes &b) { b.clear(); }, true},
      {"cut in the header", [](Bytes &b) { b.resize(10); }, true},
      {"truncated", [](Bytes &b) { b.resize(b.size() - 100); }, true},
      {"wrong magic", [](Bytes &b) { b[0] ^= 0xFF; }, true},
      {"directory past the end", [](Bytes &b) { b[6] = 0x7F; }, true},
      {"directory entry past the file",
       [](Bytes &b) {
         // Two bytes are enough for the directory's offset, because this image is only about 3 KB.
         size_t d = b[4] | b[5] << 8;
         // Steps over the internal file header (9), tree header (38), page header (8) and the
         // first record's name with its zero, then hits the third byte of that file's offset.
         // |CTXOMAP sorts first, so its offset 16 becomes 0x7F0010.
         b[d + 9 + 38 + 8 + std::strlen("|CTXOMAP") + 1 + 2] = 0x7F;
       },
       true},
      {"keyword tree pages past the file", [kw](Bytes &b) { b[kw + 30] = 50; }, false},
      {"keyword tree root outside its pages", [kw](Bytes &b) { b[kw + 26] = 9; }, false},
      {"leaf count past the page", [kw](Bytes &b) { b[kw + 38 + 2] = 0xFF, b[kw + 38 + 3] = 0x0F; }, false},
      {"negative leaf count", [kw](Bytes &b) { b[kw + 38 + 3] = 0x80; }, false},
      {"page size zero", [kw](Bytes &b) { b[kw + 4] = 0, b[kw + 5] = 0; }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the journal between cases, so that the count of refusals at the end belongs to this
    // case alone.
    helpviewer::Reset();
    Bytes b = good;
    c.damage(b);
    HELP_HFS fs = v.open(write("bad.hlp", b));
    if (c.fileRefused) {
      EXPECT_EQ(fs, nullptr);
    } else {
      ASSERT_NE(fs, nullptr);
      EXPECT_EQ(v.openFile(fs, "|KWBTREE"), nullptr);
      // Damage inside the keyword tree must not affect its neighbour.
      HELP_HF ctx = v.openFile(fs, "|CTXOMAP");
      EXPECT_NE(ctx, nullptr);
      v.closeFile(ctx);
      v.close(fs);
    }
    EXPECT_EQ(helpviewer::GetJournal().refusals.size(), 1u);
  }
}

TEST_F(Viewer, FaultSwitchesAndTheJournal) {
  std::string p = write("c.hlp", helpfixture::Build(sample()));
  // Lets the first open through and fails the second. The count starts when the switch is set:
  // further down, 1 fails the next read although one has already been made.
  helpviewer::FailCall(HELP_ENTRY_OPEN_FS, 2);
  HELP_HFS a = v.open(p);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(v.open(p), nullptr);
  HELP_HF f = v.openFile(a, "|CTXOMAP");
  helpviewer::LimitReads(3);
  uint8_t buf[16];
  EXPECT_EQ(v.read(f, buf, 16), 3);
  helpviewer::FailCall(HELP_ENTRY_READ, 1);
  EXPECT_EQ(v.read(f, buf, 16), -1);
  v.closeFile(f);
  v.close(a);
  // A slot that the viewer doesn't serve: calling it does no work but leaves its number in the
  // journal.
  reinterpret_cast<void (*)()>(v.t[6])();
  reinterpret_cast<HELP_ERROR_PROC>(v.t[13])(3017);
  reinterpret_cast<HELP_COMMAND_PROC>(v.t[16])("c.hlp", HELP_CMD_KEY, reinterpret_cast<uintptr_t>("alpha"));
  helpviewer::Journal j = helpviewer::GetJournal();
  // The failed open is recorded along with the successful one.
  EXPECT_EQ(j.opened.size(), 2u);
  EXPECT_EQ(j.unexpected, std::vector<int>{6});
  EXPECT_EQ(j.errors, std::vector<int16_t>{3017});
  ASSERT_EQ(j.commands.size(), 1u);
  EXPECT_EQ(j.commands[0].keyword, "alpha");
  // Both reads count, the shortened one and the one made to fail.
  EXPECT_EQ(j.calls[HELP_ENTRY_READ], 2);
}

}  // namespace

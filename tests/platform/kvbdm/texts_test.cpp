// Text lines, texts of lines and scripts: splitting, joining, both length conventions,
// truncating extraction, inserted copies, replacing and deleting lines, bad input.
#include <cstring>

#include <win/text.h>

#include "bdm_fixture.h"

using namespace bdmtest;

// Checks text records of the store through two faces, BDM_ calls that take record pointers and DM_
// calls that take handles, and expects both to describe the same objects. The cases move from
// single lines to scripts split at newlines, bounded extraction, insertion of copies, and entries
// filled, emptied or deleted by position. A range is a 0-based first line and a count, where -1
// means up to the end. Depending on the call, a refusal shows as a nonzero status, a null record,
// a zero handle or a length of -1.
TEST_F(KvbdmStore, LineLengthConventions) {
  struct Case {
    const char *text;
    int32_t bdmLength;  // without the terminator
  } cases[] = {{"", 0}, {"a", 1}, {"TIME", 4}, {"two words", 9}};
  for (const Case &c : cases) {
    HANDLE_REC_struct *line = BDM_TextLineCreate(c.text, 0, heap, 0, 0, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(BDM_TextLineGetLength(line), c.bdmLength) << c.text;
    // The handle call counts the terminator, so "TIME" gives 4 above and 5 here; the range call
    // below counts it as well.
    EXPECT_EQ(DM_TextLineGetLength(line->handle), c.bdmLength + 1);
    EXPECT_EQ(DM_TextGetLength(line->handle, 0, -1), c.bdmLength + 1);
    EXPECT_EQ(BDM_TextGetCount(line), 1);
    EXPECT_EQ(BDM_TextLineGetCharCount(line), c.bdmLength);
    // callers read a line by locking its data word
    EXPECT_STREQ(static_cast<const char *>(Heap_Lock(line->data)), c.text);
    Heap_Unlock(line->data);
    BDM_ObjDestroy(line);
  }
  // characters follow the ANSI code page: single-byte by default, where every byte counts
  HANDLE_REC_struct *high = BDM_TextLineCreate("\xC4rger\xA3\xA3", 0, heap, 0, 0, 0);
  // On a double-byte code page two of these bytes could form one character, so the character count
  // is checked under 1252 alone; the byte length holds everywhere.
  if (win::GetACP() == 1252) {
    EXPECT_EQ(BDM_TextLineGetCharCount(high), 7);
  }
  EXPECT_EQ(BDM_TextLineGetLength(high), 7);
  HANDLE_REC_struct *text = BDM_ScriptCreate("a", 0, heap, 0, 0, 0);
  EXPECT_EQ(BDM_TextLineGetLength(text), -1);  // a text is not a line
  EXPECT_EQ(DM_TextLineGetLength(text->handle), -1);
  EXPECT_EQ(BDM_TextLineGetLength(nullptr), -1);
  EXPECT_EQ(DM_TextLineGetLength(0), -1);
}

// A newline ends a line rather than starting another: "a\r\nb\r\n" has two lines and "\n" has one
// empty line, while a null text has none.
TEST_F(KvbdmStore, ScriptSplitsAndJoins) {
  struct Case {
    const char *text;
    std::vector<std::string> lines;
  } cases[] = {{nullptr, {}},
               {"", {}},
               {"one", {"one"}},
               {"a\nb\nc", {"a", "b", "c"}},
               {"a\r\nb\r\n", {"a", "b"}},
               {"a\n\nb", {"a", "", "b"}},
               {"\n", {""}}};
  for (const Case &c : cases) {
    HANDLE_REC_struct *t = BDM_ScriptCreate(c.text, 0, heap, 0, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->classFlags, DM_TEXT_CLASSFLAGS);
    EXPECT_TRUE(DM_IsScript(t->handle));
    EXPECT_TRUE(DM_IsHandleList(t->handle));
    ASSERT_EQ(BDM_TextGetCount(t), int32_t(c.lines.size())) << (c.text ? c.text : "null");
    std::string joined;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(Line(t, int32_t(i), 1), c.lines[i]);
      // The expected join uses bare newlines, so a text given with "\r\n" must read back without
      // the carriage return.
      joined += (i ? "\n" : "") + c.lines[i];
    }
    EXPECT_EQ(Line(t, 0, -1), joined);
    EXPECT_EQ(BDM_TextGetLength(t, 0, -1), int32_t(joined.size() + 1));  // an empty text: 1
    BDM_ObjDestroy(t);
  }
}

TEST_F(KvbdmStore, ExtractTruncatesAndRefusesMissingLines) {
  HANDLE_REC_struct *t = BDM_ScriptCreate("first line\nsecond\nthird", 0, heap, 0, 0, 0);
  // Room for five characters and the terminator, so "first line" is cut to "first".
  char buf[6];
  EXPECT_EQ(BDM_TextExtractStr(t, 0, 1, buf, sizeof buf), 0);  // truncation still succeeds
  EXPECT_STREQ(buf, "first");
  EXPECT_EQ(BDM_TextExtractStr(t, 1, 2, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "secon");
  EXPECT_EQ(Line(t, 1, -1), "second\nthird");
  EXPECT_EQ(BDM_TextGetLength(t, 1, 1), 7);
  struct Bad {
    // On three lines, {2, 2} needs a fourth one, {4, -1} starts beyond the end, and {0, -2} shows
    // that -1 is the one negative count accepted.
    int32_t first, count;
  } bad[] = {{3, 1}, {-1, 1}, {0, 4}, {2, 2}, {4, -1}, {0, -2}};
  for (const Bad &b : bad) {
    EXPECT_NE(BDM_TextExtractStr(t, b.first, b.count, buf, sizeof buf), 0) << b.first << "," << b.count;
    EXPECT_EQ(BDM_TextGetLength(t, b.first, b.count), -1);
  }
  EXPECT_NE(BDM_TextExtractStr(t, 0, 1, nullptr, 5), 0);
  EXPECT_NE(BDM_TextExtractStr(t, 0, 1, buf, 0), 0);
  EXPECT_NE(BDM_TextExtractStr(nullptr, 0, 1, buf, 5), 0);
  HANDLE_REC_struct *empty = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  EXPECT_NE(BDM_TextExtractStr(empty, 0, 1, buf, 5), 0);  // "has a first line?" - no
  // An open range asks for no particular line, so it succeeds on an empty text and yields an empty
  // string.
  EXPECT_EQ(BDM_TextExtractStr(empty, 0, -1, buf, 5), 0);
  EXPECT_STREQ(buf, "");
  HANDLE_REC_struct *line = BDM_TextGetTextLine(t, 2);
  char lb[4];
  EXPECT_EQ(BDM_TextLineExtractStr(line, lb, sizeof lb), 0);
  EXPECT_STREQ(lb, "thi");
  EXPECT_NE(BDM_TextLineExtractStr(t, lb, sizeof lb), 0);  // not a line
  EXPECT_NE(BDM_TextLineExtractStr(line, lb, 0), 0);
  EXPECT_EQ(BDM_TextGetTextLine(t, 3), nullptr);
  EXPECT_EQ(BDM_TextGetTextLine(t, -1), nullptr);
  EXPECT_EQ(DM_TextGetTextLine(t->handle, 0), BDM_TextGetTextLine(t, 0)->handle);
}

TEST_F(KvbdmStore, InsertTextInsertsCopies) {
  HANDLE_REC_struct *rename = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  HANDLE_REC_struct *name = BDM_TextLineCreate("OLD", 0, heap, 0, 0, 0);
  EXPECT_EQ(BDM_ScriptInsertText(rename, 0, name), 0);
  EXPECT_EQ(BDM_ScriptInsertStr(rename, -1, "NEW", 0), 0);
  EXPECT_EQ(Line(rename, 0, -1), "OLD\nNEW");
  EXPECT_NE(BDM_TextGetTextLine(rename, 0), name);  // a copy
  BDM_ObjDestroy(rename);
  EXPECT_TRUE(BDM_HndGetPtr(name->handle));  // the original survives
  // a text's lines, and null as an empty line
  HANDLE_REC_struct *t = BDM_ScriptCreate("x", 0, heap, 0, 0, 0);
  HANDLE_REC_struct *more = BDM_ScriptCreate("y\nz", 0, heap, 0, 0, 0);
  EXPECT_EQ(BDM_ScriptInsertText(t, 0, more), 0);
  EXPECT_EQ(BDM_ScriptInsertText(t, -1, nullptr), 0);
  // Before this call t holds y, z, x and an empty line. Those four go in after the first y, giving
  // y, y, z, x, empty, z, x, empty. Reading the source while it grows would pick up lines already
  // inserted.
  EXPECT_EQ(BDM_ScriptInsertText(t, 1, t), 0);  // itself: copies of what it held
  EXPECT_EQ(BDM_TextGetCount(t), 8);
  EXPECT_EQ(Line(t, 0, -1), "y\ny\nz\nx\n\nz\nx\n");
  EXPECT_NE(BDM_ScriptInsertText(t, 99, name), 0);
  EXPECT_NE(BDM_ScriptInsertStr(t, -2, "bad", 0), 0);
  EXPECT_NE(BDM_ScriptInsertStr(name, 0, "bad", 0), 0);  // a line is no script
  // Still 8: the refused position 99 and the refused -2 added nothing.
  EXPECT_EQ(BDM_TextGetCount(t), 8);
  BDM_ObjDestroy(t);
  BDM_ObjDestroy(more);
  BDM_ObjDestroy(name);
}

TEST_F(KvbdmStore, ReplaceDeleteAndExtractText) {
  HANDLE_REC_struct *labels = BDM_ScriptCreate(nullptr, 0, heap, 0, DM_OBJF_OWNED | DM_OBJF_PRIVATE, 0);
  ASSERT_EQ(BDM_HandleListInsertNulls(labels, 0, 8), 0);
  EXPECT_EQ(BDM_TextGetCount(labels), 8);
  // A null entry counts as a line but has no line record behind it.
  EXPECT_EQ(BDM_TextGetTextLine(labels, 3), nullptr);
  EXPECT_EQ(BDM_TextReplaceStr(labels, 3, "Sum", 0), 0);
  EXPECT_EQ(BDM_TextReplaceStr(labels, 7, "Total", 0), 0);
  EXPECT_EQ(Line(labels, 3, 1), "Sum");
  EXPECT_EQ(BDM_TextReplaceStr(labels, 3, nullptr, 0), 0);  // back to an empty entry
  EXPECT_EQ(BDM_TextGetTextLine(labels, 3), nullptr);
  // Replacing needs an existing entry, here 0 to 7; it neither appends at 8 nor takes -1 as the
  // end.
  EXPECT_NE(BDM_TextReplaceStr(labels, 8, "x", 0), 0);
  EXPECT_NE(BDM_TextReplaceStr(labels, -1, "x", 0), 0);
  // Takes entries 6 and 7. Entry 6 is null and reads as an empty line, hence the leading newline
  // in "\nTotal".
  HANDLE_REC_struct *part = BDM_TextExtractText(labels, 6, -1, heap);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(BDM_TextGetCount(part), 2);
  EXPECT_EQ(Line(part, 0, -1), "\nTotal");
  EXPECT_EQ(BDM_TextExtractText(labels, 7, 2, heap), nullptr);
  HANDLE_REC_struct *line = BDM_TextLineCreate("single", 0, heap, 0, 0, 0);
  HANDLE_REC_struct *one = BDM_TextExtractText(line, 0, -1, heap);
  EXPECT_EQ(Line(one, 0, -1), "single");
  EXPECT_EQ(BDM_TextDelete(labels, 0, 7), 0);
  EXPECT_EQ(BDM_TextGetCount(labels), 1);
  EXPECT_NE(BDM_TextDelete(labels, 1, 1), 0);
  EXPECT_EQ(BDM_TextDelete(labels, 0, -1), 0);
  EXPECT_EQ(BDM_TextGetCount(labels), 0);
  for (HANDLE_REC_struct *r : {labels, part, line, one}) BDM_ObjDestroy(r);
}

TEST_F(KvbdmStore, DmFaceOfTexts) {
  uint32_t s = DM_ScriptCreate("alpha\nbeta", 0, task);  // a task stands for its heap
  ASSERT_NE(s, 0u);
  EXPECT_TRUE(DM_IsText(s));
  EXPECT_EQ(DM_TextGetCount(s), 2);
  // "alpha\nbeta" is 5 + 1 + 4 characters, and the terminator makes 11.
  EXPECT_EQ(DM_TextGetLength(s, 0, -1), 11);
  char buf[32];
  EXPECT_EQ(DM_TextExtractStr(s, 1, 1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "beta");
  uint32_t line = DM_TextGetTextLine(s, 0);
  EXPECT_TRUE(DM_IsText(line));
  EXPECT_FALSE(DM_IsScript(line));
  EXPECT_EQ(DM_TextLineExtractStr(line, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "alpha");
  EXPECT_EQ(DM_TextGetLength(0, 0, -1), -1);
  // The heap's handle names a live object of another kind, so the call must check the kind before
  // it destroys anything.
  EXPECT_NE(DM_TextDestroy(heap), 0);  // not a text
  EXPECT_EQ(DM_TextDestroy(s), 0);
  EXPECT_FALSE(DM_IsObj(line));  // its lines went with it
  EXPECT_EQ(DM_ScriptCreate("x", 0, 0), 0u);
  // 12345 is no heap handle, and creation must then return null instead of a line without a home.
  EXPECT_EQ(BDM_TextLineCreate("x", 0, 12345, 0, 0, 0), nullptr);
  std::string huge(70000, 'x');
  EXPECT_EQ(BDM_TextLineCreate(huge.c_str(), 0, heap, 0, 0, 0), nullptr);  // longer than a block
}

// ZIP reader and stream adapter: reading entries, and refusing damaged or oversized archives.
#include <windows.h>
#include <shlwapi.h>

#include <random>

#include "Exceptions.h"
#include "Fixtures.h"
#include "TestHarness.h"
#include "StreamAdapter.h"
#include "ThumbnailConsts.h"
#include "ZipReader.h"

namespace {

// Reads an entry of the archive through the stream adapter, as the providers do.
TBytes ReadEntry(const TBytes& Archive, const std::string& Name, uint64_t Max = MaxPreviewEntrySize) {
  // The adapter takes a reference of its own, so the local one can be given up before any reading
  // starts.
  IStream* S = MemStream(Archive);
  TIStreamAdapter Adapter(S);
  S->Release();
  TZipReader Zip(Adapter);
  return Zip.Read(Name, Max);
}

// Opening and reading both happen inside ReadEntry, so a refusal at either stage counts. An
// exception of an unrelated type is not caught here and goes on to the test harness.
bool Refused(const TBytes& Archive) {
  try {
    ReadEntry(Archive, "PREVIEW");
  } catch (const Exception&) {
    return true;
  }
  return false;
}

// The shifted term keeps the bytes from simply repeating every 256 positions: byte 0 is 0, while
// byte 256 is 0 ^ 8 = 8. Data returned from the wrong offset therefore shows up in a comparison.
TBytes Pattern(size_t N) {
  TBytes B(N);
  for (size_t I = 0; I < N; ++I) B[I] = uint8_t((I * 31) ^ (I >> 5));
  return B;
}

// An IStream that answers Stat with a failure and otherwise is a memory stream.
class TNoStatStream final : public IStream {
public:
  // Takes over the caller's reference to Inner without an AddRef; the destructor gives it back.
  explicit TNoStatStream(IStream* Inner) : FInner(Inner) {}
  ~TNoStatStream() { FInner->Release(); }
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++FRef; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first because FRef no longer exists once the object has deleted itself.
    const ULONG R = --FRef;
    if (!R) delete this;
    return R;
  }
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcb) override { return FInner->Read(pv, cb, pcb); }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Seek(LARGE_INTEGER d, DWORD o, ULARGE_INTEGER* p) override { return FInner->Seek(d, o, p); }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  // This failure is the point of the class: Stat is where the adapter would learn the size.
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_FAIL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
  IStream* FInner;
  // Starts at one, so whoever creates the object owns the first reference and must release it.
  ULONG FRef = 1;
};

}  // namespace

TEST_CASE(adapter_reports_size_reads_and_seeks) {
  const TBytes Data = Pattern(1000);
  IStream* S = MemStream(Data);
  TIStreamAdapter A(S);
  S->Release();
  CHECK_EQ(A.Size(), 1000);
  // S is still alive here although it was released above, because the adapter holds a reference.
  CHECK(A.BaseStream() == S);
  uint8_t Buf[16];
  CHECK_EQ(A.Seek(990, TSeekOrigin::soBeginning), 990);
  CHECK_EQ(A.Read(Buf, 16), 10);  // only what is left
  CHECK_EQ(int(Buf[0]), int(Data[990]));
  CHECK_EQ(A.Read(Buf, 16), 0);
  // From the end of 1000 bytes, -100 lands on 900. The next relative seek of 50 gives 950, so the
  // fourth byte then read is number 953.
  CHECK_EQ(A.Seek(-100, TSeekOrigin::soEnd), 900);
  CHECK_EQ(A.Seek(50, TSeekOrigin::soCurrent), 950);
  CHECK_EQ(A.Read(Buf, 4), 4);
  CHECK_EQ(int(Buf[3]), int(Data[953]));
}

TEST_CASE(adapter_size_is_minus_one_when_stat_fails) {
  // Ownership is a chain: the wrapper owns the memory stream, and the next line drops the
  // wrapper's first reference, leaving the adapter's as the one that keeps both alive.
  TIStreamAdapter A(new TNoStatStream(MemStream(Pattern(10))));
  A.BaseStream()->Release();  // the adapter holds its own reference
  CHECK_EQ(A.Size(), -1);
  // The reader refuses such a stream instead of guessing.
  CHECK_THROWS_AS(TZipReader{A}, Exception);
}

TEST_CASE(adapter_refuses_to_set_the_size) {
  IStream* S = MemStream(Pattern(10));
  TIStreamAdapter A(S);
  S->Release();
  // Both overloads, 64-bit and 32-bit, must raise the same message. Msg starts empty in each
  // round, so a call that raises nothing fails the comparison.
  for (int Form = 0; Form < 2; ++Form) {
    std::string Msg;
    try {
      if (Form == 0)
        A.SetSize(int64_t(5));
      else
        A.SetSize32(5);
    } catch (const EStreamError& E) {
      Msg = E.what();
    }
    CHECK_EQ(Msg, std::string("TIStreamAdapter.SetSize not implemented"));
  }
  CHECK_EQ(A.Size(), 10);
}

TEST_CASE(reads_deflated_and_stored_entries_by_exact_name) {
  const TBytes Preview = Pattern(5000), Doc = Pattern(777);
  for (bool Deflate : {true, false}) {
    // Two names differ only in case, so a lookup that ignored case could return the wrong entry.
    const TBytes Zip = MakeZip({{"CDOC", Doc, Deflate}, {"PREVIEW", Preview, Deflate}, {"preview", {1, 2}, Deflate}});
    CHECK(ReadEntry(Zip, "PREVIEW") == Preview);
    CHECK(ReadEntry(Zip, "CDOC") == Doc);
    CHECK(ReadEntry(Zip, "preview") == TBytes({1, 2}));
  }
  // An entry of zero bytes is a valid result, not a missing entry.
  const TBytes Empty = MakeZip({{"PREVIEW", {}}});
  CHECK(ReadEntry(Empty, "PREVIEW").empty());
}

TEST_CASE(archive_comment_and_missing_entry) {
  TBytes Zip = MakeKvr(Pattern(100));
  const std::string Comment = "made by a test; PK\x05\x06 inside the comment is not a record";
  // Without a comment, the last two bytes of the archive are the comment length field. It must be
  // filled in before the text is appended, because the position is counted from the old end.
  Put16(Zip, Zip.size() - 2, uint16_t(Comment.size()));
  Zip.insert(Zip.end(), Comment.begin(), Comment.end());
  CHECK(ReadEntry(Zip, "PREVIEW") == Pattern(100));
  CHECK_THROWS_AS(ReadEntry(MakeKvr({}, false), "PREVIEW"), EZipException);
}

TEST_CASE(entry_size_is_capped) {
  // 16 MiB of zeros deflate to a few KiB: the cap, not the file size, must stop them.
  TBytes Big(size_t(MaxPreviewEntrySize) + 1, 0);
  // One byte over the limit. The later pop_back brings the same data to exactly the limit, which
  // must still be read, so both sides of the boundary are covered.
  const TBytes Over = MakeZip({{"PREVIEW", Big}});
  CHECK(Over.size() < 100000);
  CHECK(Refused(Over));
  Big.pop_back();
  CHECK_EQ(ReadEntry(MakeZip({{"PREVIEW", Big}}), "PREVIEW").size(), size_t(MaxPreviewEntrySize));

  // A size that lies: declared small, inflates to much more; stops at the declared size.
  TBytes Lying = MakeZip({{"PREVIEW", TBytes(1 << 20, 0)}});
  // Offset 24 of the central record and offset 22 of the local header both hold the uncompressed
  // size. The single entry's local header starts at 0. Changing both makes them agree on 100 bytes
  // while the data inflates to 1 MiB.
  const size_t Cd = FindSignature(Lying, 0x02014b50);
  Put32(Lying, Cd + 24, 100);
  Put32(Lying, 22, 100);
  CHECK(Refused(Lying));
}

TEST_CASE(damaged_archives_are_refused) {
  const TBytes Good = MakeKvr(MakeQuadrantPng(60, 40));
  const size_t End = FindSignature(Good, 0x06054b50);
  const size_t Cd = FindSignature(Good, 0x02014b50);  // the PREVIEW entry's record
  // Offset 42 of a central record holds the position of the entry's local header.
  const size_t Local = Get32(Good, Cd + 42);
  struct TCase {
    const char* Name;
    std::function<void(TBytes&)> Damage;
  } Cases[] = {
      {"empty file", [](TBytes& B) { B.clear(); }},
      {"not a zip", [](TBytes& B) { B.assign(500, 'x'); }},
      {"cut in half", [](TBytes& B) { B.resize(B.size() / 2); }},
      {"cut before the end record", [&](TBytes& B) { B.resize(End + 10); }},
      {"central directory past the end", [&](TBytes& B) { Put32(B, End + 16, uint32_t(B.size())); }},
      {"central directory size too big", [&](TBytes& B) { Put32(B, End + 12, 0x7FFFFFFF); }},
      {"entry count too big",
       [&](TBytes& B) {
         // Both counts, for this disk and in total, are raised together, so a mere mismatch
         // between them is not what gets refused. 0xFFFE stays just below 0xFFFF, which would mean
         // a ZIP64 count.
         Put16(B, End + 10, 0xFFFE);
         Put16(B, End + 8, 0xFFFE);
       }},
      {"bad central signature", [&](TBytes& B) { Put32(B, Cd, 0x12345678); }},
      {"name runs past the directory", [&](TBytes& B) { Put16(B, Cd + 28, 0xFFFF); }},
      {"local header past the end", [&](TBytes& B) { Put32(B, Cd + 42, 0xFFFFFF00); }},
      {"local header in the directory", [&](TBytes& B) { Put32(B, Cd + 42, uint32_t(Cd)); }},
      {"bad local signature", [&](TBytes& B) { Put32(B, Local, 0); }},
      {"local name runs past the data", [&](TBytes& B) { Put16(B, Local + 26, 0xFFFF); }},
      {"compressed size past the end", [&](TBytes& B) { Put32(B, Cd + 20, 0x7FFFFFF0); }},
      {"compressed size cut short", [&](TBytes& B) { Put32(B, Cd + 20, 10); }},
      {"uncompressed size too small", [&](TBytes& B) { Put32(B, Cd + 24, 3); }},
      {"uncompressed size too big", [&](TBytes& B) { Put32(B, Cd + 24, Get32(B, Cd + 24) + 1); }},
      {"CRC wrong", [&](TBytes& B) { Put32(B, Cd + 16, Get32(B, Cd + 16) ^ 1); }},
      {"deflate data garbled",
       [&](TBytes& B) {
         // The fixed header takes 30 bytes and the name "PREVIEW" 7, so with no extra field the
         // data begins at 37 and the damage starts three bytes into it.
         for (size_t I = 0; I < 16; ++I) B[Local + 40 + I] ^= 0xA5;
       }},
      {"unknown method", [&](TBytes& B) { Put16(B, Cd + 10, 12); }},
      {"encrypted", [&](TBytes& B) { Put16(B, Cd + 8, 1); }},
      {"second disk", [&](TBytes& B) { Put16(B, End + 4, 1); }},
      {"ZIP64 marker without a record", [&](TBytes& B) { Put32(B, End + 16, 0xFFFFFFFF); }},
  };
  // The undamaged archive must pass first; otherwise a reader that refused everything would
  // satisfy the loop below.
  CHECK(!Refused(Good));
  for (const TCase& C : Cases) {
    TBytes B = Good;
    C.Damage(B);
    if (!Refused(B)) testing_harness::Fail(__FILE__, __LINE__, std::string("not refused: ") + C.Name);
  }
}

TEST_CASE(zip64_directory_is_read_and_checked) {
  const TBytes Preview = Pattern(3000);
  const TBytes Good = MakeZip({{"CDOC", Pattern(500)}, {"PREVIEW", Preview, false}}, true);
  CHECK(ReadEntry(Good, "PREVIEW") == Preview);
  CHECK(ReadEntry(Good, "CDOC") == Pattern(500));
  const size_t End64 = FindSignature(Good, 0x06064b50);
  const size_t Locator = FindSignature(Good, 0x07064b50);
  // The central record has 46 fixed bytes and then the 4-byte name, so the extra field starts at
  // Cd + 50. Its size is at + 2 and its data at + 4, where two 8-byte sizes come before the 8-byte
  // offset.
  const size_t Cd = FindSignature(Good, 0x02014b50, false);  // "CDOC"
  // Several cases write to the upper half of a 64-bit field, where 1 stands for 4 GiB: Locator +
  // 12, and End64 + 36, + 44 and + 52.
  struct TCase {
    const char* Name;
    std::function<void(TBytes&)> Damage;
  } Cases[] = {
      {"end record past the locator", [&](TBytes& B) { Put32(B, Locator + 8, uint32_t(Locator)); }},
      {"end record far away", [&](TBytes& B) { Put32(B, Locator + 12, 7); }},
      {"bad end record signature", [&](TBytes& B) { Put32(B, End64, 0); }},
      {"directory offset past the end", [&](TBytes& B) { Put32(B, End64 + 52, 1); }},
      {"entry count too big", [&](TBytes& B) { Put32(B, End64 + 36, 1); }},
      {"directory too large", [&](TBytes& B) { Put32(B, End64 + 44, 0x10000000); }},
      {"extra field cut short", [&](TBytes& B) { Put16(B, Cd + 46 + 4 + 2, 30); }},
      {"offset in the extra field wrong", [&](TBytes& B) { Put32(B, Cd + 46 + 4 + 4 + 16 + 4, 1); }},
  };
  for (const TCase& C : Cases) {
    TBytes B = Good;
    C.Damage(B);
    bool Raised = false;
    try {
      // Some damage touches one entry only, so both are read and an error from either is enough.
      ReadEntry(B, "CDOC");
      ReadEntry(B, "PREVIEW");
    } catch (const Exception&) {
      Raised = true;
    }
    if (!Raised) testing_harness::Fail(__FILE__, __LINE__, std::string("not refused: ") + C.Name);
  }
}

TEST_CASE(random_damage_never_crashes) {
  // Seeded byte flips and cuts anywhere in a design file: the reader returns the exact entry or
  // raises one of its errors, never anything else.
  const TBytes Preview = MakeQuadrantPng(30, 20);
  const TBytes Good = MakeKvr(Preview);
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 Rng(1234);
  int Read = 0, Raised = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    TBytes B = Good;
    // One to four bytes are overwritten. A write may repeat the old value or hit a byte that does
    // not matter, so a correct read remains a legitimate outcome.
    const int Flips = 1 + int(Rng() % 4);
    for (int F = 0; F < Flips; ++F) B[Rng() % B.size()] = uint8_t(Rng());
    // About one round in five also cuts the archive, to any length from 0 to one byte short.
    if (Rng() % 5 == 0) B.resize(Rng() % B.size());
    try {
      const TBytes Got = ReadEntry(B, "PREVIEW");
      CHECK(Got == Preview);  // the CRC lets nothing else through
      ++Read;
    } catch (const Exception&) {
      ++Raised;
    }
  }
  // Guards against a loop whose damage has no effect.
  CHECK(Raised > 0);
  CHECK_EQ(Read + Raised, 3000);
}

TEST_CASE(reads_an_archive_written_by_another_tool) {
  // preview/test.sh writes this archive with Python's zipfile (data descriptors, a ZIP64
  // extra field in the local header); without it the test has nothing to check.
  const std::wstring Path = ProgramDir() + L"\\..\\python-fixtures\\python.kvr";
  IStream* S = FileStream(Path);
  if (!S) {
    std::printf("  (no python fixture, skipped)\n");
    return;
  }
  TIStreamAdapter A(S);
  S->Release();
  TZipReader Zip(A);
  const TBytes Got = Zip.Read("PREVIEW", MaxPreviewEntrySize);
  CHECK_EQ(Got.size(), size_t(4096));
  // Starting from the length test keeps the loop from running at all on a result of the wrong
  // size.
  bool Same = Got.size() == 4096;
  for (size_t I = 0; Same && I < Got.size(); ++I) Same = Got[I] == uint8_t(I % 251);
  CHECK(Same);
}

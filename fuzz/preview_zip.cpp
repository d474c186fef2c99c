// The preview handler's ZIP reader (".kvr" design files shown by the Windows shell): central
// directory, local headers, inflating and CRC checks. Its portable core is built natively here.
#include "Exceptions.h"
#include "Stream.h"
#include "ZipReader.h"
#include <cstring>
#include <vector>

namespace {
// Serves the fuzzer's bytes through a pointer and a read position without copying them, so the
// buffer must outlive the stream.
class TFuzzStream : public TStream {
public:
    TFuzzStream(const uint8_t* Data, size_t Size) : FData(Data), FSize(int64_t(Size)) {}
    int32_t Read(void* Buffer, int32_t Count) override
    {
        // Seek accepts a position beyond the end, so this test also keeps the subtraction below
        // from going negative.
        if (Count <= 0 || FPos >= FSize)
            return 0;
        const int64_t N = std::min<int64_t>(Count, FSize - FPos);
        std::memcpy(Buffer, FData + FPos, size_t(N));
        FPos += N;
        return int32_t(N);
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : (Origin == TSeekOrigin::soCurrent ? FPos : FSize);
        // Base is never negative, so only a positive offset can overflow; the sum is checked
        // before it is made because signed overflow is undefined.
        if (Offset > 0 && Base > INT64_MAX - Offset)
            return -1;
        const int64_t P = Base + Offset;
        if (P < 0)
            return -1;
        FPos = P;
        return P;
    }
    void SetSize(int64_t) override { throw EStreamError("read-only stream"); }

private:
    const uint8_t* FData;
    int64_t FSize;
    int64_t FPos = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzStream S(data, size);
    try {
        TZipReader Zip(S);
        for (const auto& E : Zip.Entries()) {
            // Each entry has its own handler, so one that cannot be read does not keep the entries
            // after it from being tried.
            try {
                (void)Zip.Read(E.FileName, 1 << 20);
            } catch (const Exception&) {
            }
        }
        (void)Zip.IndexOf("PREVIEW");
    } catch (const Exception&) {
    }
    return 0;
}

#pragma once
// Small metafile pictures for tests, 40 x 20 pixels at 96 per inch: the left half red, the right
// half blue. The enhanced one is drawn through the layer's own metafile writer, the Windows one
// is written record by record (a placeable header, the standard header, brush, pen and rectangle
// records).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/UiEmf.h"

namespace metafile_test {

constexpr int kWidth = 40, kHeight = 20;

/// The enhanced metafile's bytes (written through a temporary file).
inline std::string MakeEmf()
{
    char path[] = "/tmp/emffixtureXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    close(fd);
    struct TRemove {
        const char* Path;
        ~TRemove() { std::remove(Path); }
    } remove{path};
    // 40 x 20 pixels as a frame in 0.01 mm.
    auto emf = TEnhMetafile::Create(path, TRect(0, 0, kWidth * 2540 / 96, kHeight * 2540 / 96), "test");
    if (!emf)
        return {};
    TCanvas* c = emf->Canvas();
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(0, 0, kWidth / 2, kHeight));
    c->Brush()->SetColor(clBlue);
    c->FillRect(TRect(kWidth / 2, 0, kWidth, kHeight));
    if (!emf->Close())
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TWmfWriter {
public:
    void Word(int v)
    {
        Out += char(v & 0xFF);
        Out += char((v >> 8) & 0xFF);
    }
    void DWord(uint32_t v)
    {
        Word(int(v & 0xFFFF));
        Word(int(v >> 16));
    }
    /// One record: its size in words, the function, the parameters.
    void Record(int function, std::initializer_list<int> params)
    {
        DWord(uint32_t(3 + params.size()));
        Word(function);
        for (int p : params)
            Word(p);
        Records += 3 + params.size();
        MaxRecord = std::max<size_t>(MaxRecord, 3 + params.size());
    }
    std::string Out;
    size_t Records = 0, MaxRecord = 0;
};

/// The Windows metafile's bytes, with or without the placeable header.
inline std::string MakeWmf(bool placeable = true)
{
    TWmfWriter body;
    body.Record(0x020B, {0, 0});                           // window origin
    body.Record(0x020C, {kHeight, kWidth});                // window extent
    body.Record(0x02FC, {0, 0x00FF, 0x0000, 0});           // brush 0: solid red
    body.Record(0x02FC, {0, 0x0000, 0x00FF, 0});           // brush 1: solid blue
    body.Record(0x02FA, {5, 0, 0, 0, 0});                  // pen 2: none
    body.Record(0x012D, {2});                              // select the pen
    body.Record(0x012D, {0});                              // red
    body.Record(0x041B, {kHeight + 1, kWidth / 2 + 1, 0, 0}); // rectangle: bottom, right, top, left
    body.Record(0x012D, {1});                              // blue
    body.Record(0x041B, {kHeight + 1, kWidth + 1, 0, kWidth / 2});
    body.Record(0x0000, {});                               // end
    TWmfWriter w;
    if (placeable) {
        const int words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, kWidth, kHeight, 96, 0, 0};
        int sum = 0;
        for (int v : words) {
            w.Word(v);
            sum ^= v;
        }
        w.Word(sum);
    }
    w.Word(1);      // in memory
    w.Word(9);      // header words
    w.Word(0x0300); // version
    w.DWord(uint32_t(9 + body.Records));
    w.Word(3); // objects
    w.DWord(uint32_t(body.MaxRecord));
    w.Word(0);
    return w.Out + body.Out;
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace metafile_test

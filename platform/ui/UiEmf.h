#pragma once
// Enhanced metafiles (the Windows vector picture format): a canvas whose drawing is recorded as
// metafile records and written to a file. The screen is the reference device (96 pixels per
// inch); the records are written through libuemf.

#include <memory>

#include "platform/ui/UiGraphics.h"

class TEnhMetafilePrivate;

class TEnhMetafile {
public:
    /// Opens AFileName for a metafile with the frame AFrame in 0.01 mm and the description
    /// ADescription (stored in UTF-16 with two closing zero characters). Null when the file
    /// cannot be created.
    static std::unique_ptr<TEnhMetafile> Create(const AnsiString& AFileName, const TRect& AFrame,
        const AnsiString& ADescription);
    /// Closes the metafile when Close was not called.
    ~TEnhMetafile();
    TEnhMetafile(const TEnhMetafile&) = delete;
    TEnhMetafile& operator=(const TEnhMetafile&) = delete;

    /// The canvas drawing into the metafile, in device pixels (owned by the metafile; gone after
    /// Close).
    TCanvas* Canvas();
    /// Resolution of the reference device in pixels per inch.
    int XPPI() const;
    int YPPI() const;
    /// Ends the records and writes the file; false when it cannot be written.
    bool Close();

private:
    explicit TEnhMetafile(std::unique_ptr<TEnhMetafilePrivate> d);
    std::unique_ptr<TEnhMetafilePrivate> d_;
};

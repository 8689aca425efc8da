// Writes prepared report pages to a PDF file with libharu. The printout engine's two PDF methods
// are two configurations of this one writer. Fonts are found through fontconfig: the metric-
// compatible Liberation faces stand for the Windows faces, DejaVu for every other.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/report/Report.h"

namespace orvix::report {

struct PdfOptions {
    // Document information; texts are Windows-1250.
    std::string title, subject, author, creator, producer, keywords;
    bool write_title = true;
    bool compressed = true;
    bool embed_fonts = true;
    bool outline = false;  // one outline entry per page
    bool pdfa = false;     // PDF/A-1B: metadata, an sRGB output intent, fonts embedded
    // The sRGB colour profile of a PDF/A file's output intent.
    std::string icc_profile = "/usr/share/color/icc/sRGB.icc";
    bool background = true;            // false leaves out the objects named "_pagebackground"
    bool export_non_printable = true;  // false leaves out objects marked not printable
    int viewer_preferences = 0;        // 1 hide toolbar, 2 hide menu bar, 4 hide window UI, 8 fit, 16 centre
    // Pages get the default size (A4), turned for landscape report pages, instead of their own.
    bool default_page_size = false;
    // Above 0: pictures are embedded as JPEG files of this quality, re-encoded from their pixels.
    int jpeg_quality = 0;
    // False: every picture drawn is embedded as an image of its own, never matched against one
    // already written.
    bool reuse_pictures = true;
    // False: pictures are embedded at no more than 96 dots per inch of the size they are drawn at
    // (for the screen); true keeps every pixel of them (for printing).
    bool print_optimized = true;
};

// Writes the pages to `file_name`, replacing a file of that name whole (AtomicFile): a failed write
// raises the house exception with the reason and leaves the old file as it was.
// Content that cannot be drawn (a broken picture) is left out and named in *warnings when given.
void WritePdf(const PreparedReport& report, const PdfOptions& options, const std::string& file_name,
              std::vector<std::string>* warnings = nullptr);

// The font file fontconfig gives for a Windows face name and style (a TrueType file; DejaVu Sans
// when the face has none).
std::string FontFileFor(const std::string& face, bool bold, bool italic);

// Loads fontconfig's configuration and the default face's metrics, which otherwise fall on the
// first report a process prints (a good part of its time). A long-running process calls it once
// at start.
void LoadFontConfiguration();

// The same on a thread of its own while the caller goes on (a program that prints one report
// connects to its database meanwhile); the object waits for the load when it goes.
class FontConfigurationLoad {
public:
    FontConfigurationLoad();
    ~FontConfigurationLoad();
    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

private:
    std::thread thread_;
};

}  // namespace orvix::report

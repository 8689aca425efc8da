// TdmZalaczniki: the task module of type 11 ("Załączniki"). It moves attachment contents of
// ZALACZNIKI between database blobs and files of a shared folder: old stored attachments are
// written out to a dated folder tree and become links to those files (extraction), linked files
// marked for it are read back into the database and removed from the folder (import).
//
// The service reaches the folder as LOCAL (a folder here, or a Windows path through the path map);
// the CRM's clients know it as REMOTE, the name every stored link begins with. Nothing outside
// LOCAL is ever read, written or deleted: a link or a file name that would lead out of it (a
// "..", a separator in a name, a symbolic link) fails its row instead.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/module/BaseUnit.h"

namespace orvix {

// NAME=VALUE lines of the task's PARAMETRY.
struct TZalacznikiKonf {
    AnsiString local;          // with its trailing separator
    AnsiString remote;         // with its trailing separator
    AnsiString path_template;  // trailing "\" added, one leading "\" removed
    int days = 0;

    static TZalacznikiKonf Parse(const AnsiString& parameters);
};

class TdmZalaczniki : public TdmBase {
public:
    explicit TdmZalaczniki(const TModuleArgs& args);
    ~TdmZalaczniki() override;

    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;

    // The sub-folder pattern filled from an attachment's entry date and id.
    static AnsiString FillTemplate(const AnsiString& path_template, TDateTime entered, int64_t id);

private:
    struct Listed {
        int64_t count = 0;
        double size = 0;
        std::vector<int64_t> ids;
    };
    Listed List(int sync_a, int sync_b, int type, int days);
    bool Import(int64_t id, double& size);
    bool Extract(int64_t id, double& size);
    // Each file through `move` (Import or Extract), the progress from progress_from over 50 points;
    // the files moved. Their bytes go to `size`; a file that fails makes `result` an error.
    int64_t MoveFiles(const std::vector<int64_t>& ids, int progress_from, bool (TdmZalaczniki::*move)(int64_t, double&),
                      double& size, int& result);
    void SetFailed(int64_t id);
    void Fail(int64_t id, const AnsiString& text, bool set_status);
    // An exception in one attachment's step: rolled back, reported, the row marked failed.
    void FailOnException(int64_t id, const std::exception& error);
    // The file below the local folder that the relative path (either separator) names; empty with
    // *reason set (naming `shown`) when it would lead out of the folder.
    std::optional<std::filesystem::path> Below(const AnsiString& relative, const AnsiString& shown,
                                               AnsiString* reason) const;
    std::filesystem::path LocalRoot() const;

    TZalacznikiKonf konf_;
    AnsiString message_;
    db::Transaction transaction_;
};

// Registers TdmZalaczniki with the task-module factory.
void RegisterDataModuleZalaczniki();

}  // namespace orvix

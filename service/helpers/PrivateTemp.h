// The service's private temporary folder: one folder of the service's user under the system's
// temporary folder, readable by nobody else, for the files the service writes under names a
// script does not choose (dashboard pages, mail pictures, downloads). A shared temporary folder
// would let another local user guess such a name and plant a link there first.
#pragma once

#include <string>
#include <string_view>

namespace orvix {

// TMPDIR, or /tmp when it is unset or empty, with a trailing "/"; the folder need not exist.
std::string SystemTempDir();
// base (with or without a trailing "/") + name as a folder of the calling user with mode 0700,
// made when missing; raises when it is a link, not a folder, or another user's. A folder of ours
// with a wider mode is narrowed to 0700. Gives the folder with a trailing "/".
std::string EnsurePrivateDir(std::string_view base, std::string_view name);
// EnsurePrivateDir(SystemTempDir(), "orvix-" + uid), checked on every call.
std::string PrivateTempDir();
// PrivateTempDir() + name for a bare name; a name with a folder part, "", "." or ".." raises.
std::string PrivateTempPath(std::string_view name);

// Writes text to the file (created with `mode`, or truncated), never through a link at the last
// component: a link there raises instead of writing where it points. Raises on any error.
void SaveStringToFileNoFollow(const std::string& path, std::string_view text, unsigned mode = 0600);

}  // namespace orvix

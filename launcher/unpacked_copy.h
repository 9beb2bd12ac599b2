#pragma once

#include "launcher/bundle_format.h"

#include <string>

namespace lumo::launcher {

// The folder below which bundles are kept unpacked, one folder per program and digest, made
// when missing: "<root>/var/cache/velmora/packages" for root (root from LUMO_SYSTEM_ROOT),
// "$XDG_CACHE_HOME/velmora/packages" (or ~/.cache/…) for anyone else. Every existing folder on
// the way must belong to root or to this user and be writable by nobody else, unless it is a
// sticky folder of root's such as /tmp: nobody with fewer rights may swap what will be run.
// Empty, with `why` set, when there is no such folder.
std::string cacheFolder(std::string& why);

// Whether `folder` holds exactly what an unpacking left there: every file and folder of its
// record with the same inode, size, rights and change time. Any change on disk since, by
// whatever means short of resetting the clock, shows in the change time.
bool isIntact(const std::string& folder);

// Removes `folder` when it is there, moving it aside first so that no start finds it half
// removed.
bool discard(const std::string& folder, std::string& why);

// Unpacks the bundle of the open package file into `folder` (which must not exist yet):
// into a fresh sibling folder first, checking the archive's SHA-256 on the way, then renamed
// into place once written, synced and recorded. Another start that finished first wins.
bool unpackInto(int package, const BundleHeader& header, const std::string& folder,
                std::string& why);

} // namespace lumo::launcher

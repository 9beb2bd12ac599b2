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

// Takes a shared lock on the copy in `folder` and returns its descriptor, which is kept open
// through exec: the lock lasts as long as the program and the programs it starts, so that no
// start removes a copy in use. -1 when there is no such folder.
int holdCopy(const std::string& folder);

// Removes the unpacked copies of `program` in `cache` other than `kept` that nobody holds:
// each version would otherwise stay behind for good.
void removeUnusedCopies(const std::string& cache, const std::string& program,
                        const std::string& kept);

} // namespace lumo::launcher

#pragma once
// A hook of test programs linked with --wrap=rename,--wrap=renameat2 (tavrel-scale-peer, the
// adapter's test build): another program's swap at a simulated scale's name, the moment before
// a fold renames its new scale file there. It moves the scale file aside (to NAME.read) and puts
// in its place:
//   "other-kind"   a scale of the other kind      "other-owner"  a copy owned by the user nobody
//   "copy"         a copy of the scale            "fifo", "folder" (holding a file)
//   "link"         a symbolic link to the scale moved aside           "none"  nothing is done
// With "noexchange-" before it the file system cannot exchange (renameat2 answers EINVAL), with
// "noexchange-late-" the swap comes after the fold's look at the name, at its plain rename.

#include <string>

/// Arms one swap of `what` at the scale file called `scaleName`.
void ArmScaleSwap(std::string what, const std::string& scaleName);
/// ArmScaleSwap from TAVREL_SWAP_SCALE=WHAT/NAME, when it is set.
void ArmScaleSwapFromEnvironment();

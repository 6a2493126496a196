// The register functions of every library the programs link, in level
// order; both programs and the window walk of the tests call this.
#pragma once

#include "core/WindowRegistry.h"

void registerLibraries(core::ProgramKind program);

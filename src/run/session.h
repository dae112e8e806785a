#pragma once
// The session: what lasts between the runs of one program, the generator.
#include <memory>

#include "numeric/uniform_rng.h"

namespace migrastat {

// What lasts between the runs of one program session: only the generator.
// A run stores minus its seed in idum; a negative seed continues the state
// and shuffle table an earlier run of the session left. Owned by
// the front end; every run borrows it.
struct Session {
  UniformRng rng;

  static std::unique_ptr<Session> create() { return std::make_unique<Session>(); }
};

}  // namespace migrastat

#pragma once
// Where the chain takes its uniform draws from: the generator, or a script
// of values in tests.
#include "numeric/uniform_rng.h"

namespace migrastat {

// Where the chain takes its uniform draws from: the run's generator, or a
// script of values in tests. A draw is the single-precision number widened.
class UniformSource {
 public:
  virtual ~UniformSource() = default;
  virtual double draw() = 0;
};

class GeneratorUniforms final : public UniformSource {
 public:
  explicit GeneratorUniforms(UniformRng& rng) : rng_(rng) {}
  double draw() override { return nextUniform(rng_); }

 private:
  UniformRng& rng_;
};

}  // namespace migrastat

// The tables of the tabulated engine kept up to date with the state.
#include <gtest/gtest.h>

#include <memory>

#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "model/likelihood_tables.h"

namespace migrastat {
namespace {

// A run beyond the capacities takes up to 65535 populations, and the allele
// move and the tallies read an individual's ancestry from the tables' compact
// copy: a population above 255 must survive an ancestry move whole.
TEST(LikelihoodTables, TheCompactAncestryKeepsAPopulationAbove255AfterAMove) {
  TableShape shape;
  shape.individualRows = 3;
  shape.populationRows = 302;
  shape.locusRows = 2;
  shape.alleleSlots = 2;
  shape.missingRows = 1;
  auto data = std::make_unique<GenotypeData>(shape);
  auto chain = std::make_unique<ChainState>(shape);
  data->nPops = 301;
  data->nLoci = 1;
  data->nAlleles[1] = 2;
  data->nIndividuals = 2;
  for (int i = 1; i <= 2; ++i) {
    Individual& r = data->individuals[i];
    r.sampledPop = r.sourcePop = i;
    r.migrantTime = 0;
    r.genotype[1][0] = 0;
    r.genotype[1][1] = 1;
  }
  for (int k = 1; k <= 301; ++k) {
    chain->pmat[k][1][0] = chain->pmat[k][1][1] = 0.5;
    for (int j = 1; j <= 301; ++j) chain->migmat[k][j] = k == j ? 0.7 : 0.001;
  }
  buildLikelihoodTables(*data, *chain);
  ASSERT_TRUE(chain->tables.built);

  moveAncestryInLists(chain->tables, data->individuals[1], 1, 1, 0, 300, 1);
  EXPECT_EQ(chain->tables.ancestry[1].sampled, 1);
  EXPECT_EQ(chain->tables.ancestry[1].source, 300);
  EXPECT_EQ(chain->tables.ancestry[1].time, 1);
  EXPECT_EQ(chain->tables.frequencyUsers.place[1][1], -1);
  EXPECT_GE(chain->tables.frequencyUsers.place[300][1], 0);
}

}  // namespace
}  // namespace migrastat

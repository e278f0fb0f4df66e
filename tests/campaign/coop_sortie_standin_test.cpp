// The co-op sortie stand-in: no sortie is under way and the rooms' poll starts none.
#include "campaign/coop_sortie.h"
#include "platform/standin_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CoopSortieStandin, NoSortie) {
    standin_log_begin();
    const int under_way = coop_sortie_under_way();
    standin_log_end();
    EXPECT_EQ(under_way, 0);
    EXPECT_EQ(standin_log_calls(), std::vector<std::string>{"coop_sortie_under_way"});
}

} // namespace

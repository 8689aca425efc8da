// The areas of the brief, case by case, with figures computed by hand from the rows each case adds.
#include <gtest/gtest.h>

#include "tests/ai/data/brief/BriefTestSupport.h"

namespace orvix::testing {
namespace {

class BriefAreas : public BriefSuite {};

}  // namespace
}  // namespace orvix::testing

/// @file
/// The whole public interface of the exchange planning library.

/// @namespace zarn_exchange
/// The exchange planning library: word formats, route geometry, plan
/// assembly and checking, topologies, their text forms and diagnostics.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include "zarn_exchange/check.hpp"
#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/diagnostics.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/explain.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/route.hpp"
#include "zarn_exchange/text.hpp"
#include "zarn_exchange/tile.hpp"
#include "zarn_exchange/topology.hpp"
#include "zarn_exchange/words.hpp"

// Planning many requests at once, over all of the above.
#include "zarn_exchange/bulk.hpp"

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED

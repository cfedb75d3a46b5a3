// The AVX2 kernel: eight requests at a time in 256-bit registers, for an
// x86-64 processor that has AVX2 (the caller checks). Only its functions are
// built for AVX2, so the library runs on any x86-64 processor.
//
// A batch goes in blocks. The tile terms of a block's requests are looked up
// first, one request at a time (scalar loads are cheaper than gathers), into
// columns the vector code then reads whole; each group of eight requests is
// then timed and its rows made with no branch on the count, its plans laid
// out against constant templates and stored 32 bytes at a time. A group with
// any request the kernel does not take (a refusal of any kind, a tile beyond
// the exchange's reach, a start delay out of range) is planned one request
// at a time by point_to_point instead, so refusals and their order are
// point_to_point's own; so is a whole block while the DEBUG event is enabled,
// so that its events are point_to_point's too.
#include "bulk_kernels.hpp"

#if ZARN_EXCHANGE_AVX2_KERNEL

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "zarn_exchange/diagnostics.hpp"

namespace zarn_exchange::detail {
namespace {

// ---- The tile terms the kernel reads ----
//
// Each physical tile's route terms (route_terms) as one 32-bit word per side
// of a transfer, with the tile's half of the row (same_region compares the
// halves) in bit 24 of both. An entry past the exchange's reach, and any
// request the kernel leaves to point_to_point, carries SLOW_BIT.

constexpr std::uint32_t HALF_SHIFT = 24;
constexpr std::uint32_t HALF_BIT = 1U << HALF_SHIFT;
constexpr std::uint32_t SLOW_BIT = 1U << 31U;

constexpr std::uint32_t term_byte(std::int32_t value, std::uint32_t at) noexcept {
    return (static_cast<std::uint32_t>(value) & 0xFFU) << at;
}

// departure (bits 0..7), source_time toward the same half (8..15) and the
// other half (16..23), both signed.
constexpr std::uint32_t sender_terms(std::uint32_t tile) noexcept {
    const RouteTerms& terms = ROUTE_TERMS[tile];
    return term_byte(terms.departure, 0) | term_byte(terms.source_time_same_half, 8) |
           term_byte(terms.source_time_other_half, 16) | half(tile) << HALF_SHIFT;
}

// arrival (bits 0..7), destination_time (8..15) and the receiver phase
// (16..23), none negative.
constexpr std::uint32_t receiver_terms(std::uint32_t tile) noexcept {
    const RouteTerms& terms = ROUTE_TERMS[tile];
    return term_byte(terms.arrival, 0) | term_byte(terms.destination_time, 8) |
           term_byte(static_cast<std::int32_t>(receiver_phase(tile)), 16) |
           half(tile) << HALF_SHIFT;
}

constexpr bool unsigned_terms_fit() noexcept {
    for (std::uint32_t tile = 0; tile < EXCHANGE_TILES; ++tile) {
        const RouteTerms& terms = ROUTE_TERMS[tile];
        if (terms.departure < 0 || terms.arrival < 0 || terms.destination_time < 0 ||
            receiver_phase(tile) > 0x7FU) {
            return false;
        }
    }
    return true;
}
static_assert(unsigned_terms_fit(), "the terms read as unsigned bytes are never negative");

using TermTable = std::array<std::uint32_t, EXCHANGE_TILES + 1>;

template <std::uint32_t (*Terms)(std::uint32_t)>
constexpr TermTable term_table() noexcept {
    TermTable table{};
    for (std::uint32_t tile = 0; tile < EXCHANGE_TILES; ++tile) {
        table[tile] = Terms(tile);
    }
    table[EXCHANGE_TILES] = SLOW_BIT;
    return table;
}

constexpr TermTable SENDER_TERMS = term_table<sender_terms>();
constexpr TermTable RECEIVER_TERMS = term_table<receiver_terms>();

// The terms of a logical tile: SLOW_BIT past the end of the table (which
// has at least one entry) or beyond the exchange's reach.
inline std::uint32_t terms_of(const TermTable& terms, std::span<const std::uint16_t> table,
                              std::uint16_t logical) noexcept {
    const std::uint32_t physical = table[std::min<std::size_t>(logical, table.size() - 1)];
    const std::uint32_t at = logical < table.size() ? std::min(physical, EXCHANGE_TILES)
                                                    : EXCHANGE_TILES;
    return terms[at];
}

// ---- The words as sums ----
//
// Wherever a plan gives a word its operands, each operand fits its field
// (the operand ranges of plan.hpp), so the encoder drops no bits and the
// word is its value at one operand plus a multiple of each operand: read
// here from the encoders themselves.

struct Linear {
    std::uint32_t base;    // the word at operands 0
    std::uint32_t first;   // per unit of the first operand
    std::uint32_t second;  // per unit of the second
};

template <typename Encode>
constexpr Linear linear(Encode encode, std::uint32_t first_at, std::uint32_t second_at) noexcept {
    const std::uint32_t at = encode(first_at, second_at);
    const std::uint32_t first = encode(first_at + 1, second_at) - at;
    const std::uint32_t second = encode(first_at, second_at + 1) - at;
    return {at - first_at * first - second_at * second, first, second};
}

constexpr Linear DELAY_WORD =
    linear([](std::uint32_t cycles, std::uint32_t) { return delay(cycles); }, 0, 0);
constexpr Linear SEND_WORD = linear(
    [](std::uint32_t count_minus_one, std::uint32_t direction) {
        return encode_send(count_minus_one, direction, 0).value_or(0);
    },
    0, DIRECTION_POSITIVE);

// The send-off word's count is split over two fields: linear in each piece.
constexpr std::uint32_t SEND_OFF_LOW_BITS = SEND_OFF_LAYOUT.operands[0].fields[0].width;
constexpr std::uint32_t SEND_OFF_LOW_MASK = (1U << SEND_OFF_LOW_BITS) - 1;
static_assert(SEND_OFF_LAYOUT.operands[0].fields[1].operand_shift == SEND_OFF_LOW_BITS);
constexpr Linear SEND_OFF_WORD = linear(
    [](std::uint32_t low, std::uint32_t high) {
        return send_off(low | high << SEND_OFF_LOW_BITS, DIRECTION_POSITIVE, 0);
    },
    0, 0);
// Per step of the direction from DIRECTION_POSITIVE, at which SEND_OFF_WORD is taken.
constexpr std::uint32_t SEND_OFF_PER_DIRECTION =
    send_off(0, DIRECTION_NEGATIVE, 0) - send_off(0, DIRECTION_POSITIVE, 0);

constexpr std::uint32_t at_linear(const Linear& word, std::uint32_t first,
                                  std::uint32_t second) noexcept {
    return word.base + first * word.first + second * word.second;
}

constexpr bool sender_words_linear() noexcept {
    for (const std::uint32_t cycles : {0U, 1U, 4U, 189U, DELAY_LAYOUT.operands[0].max()}) {
        if (at_linear(DELAY_WORD, cycles, 0) != delay(cycles)) {
            return false;
        }
    }
    for (const std::uint32_t direction : {DIRECTION_POSITIVE, DIRECTION_NEGATIVE}) {
        for (const std::uint32_t words : {0U, 1U, MAX_PACKET_WORDS - 1}) {
            if (at_linear(SEND_WORD, words, direction) != *encode_send(words, direction, 0)) {
                return false;
            }
        }
        for (const std::uint32_t words : {0U, 63U, 64U, 65U, MAX_COUNT - MAX_PACKET_WORDS - 1}) {
            const std::uint32_t word =
                at_linear(SEND_OFF_WORD, words & SEND_OFF_LOW_MASK, words >> SEND_OFF_LOW_BITS) +
                (direction - DIRECTION_POSITIVE) * SEND_OFF_PER_DIRECTION;
            if (word != send_off(words, direction, 0)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(sender_words_linear());

// A receiver schedule's word over the count and the receiver phase.
template <std::size_t Schedule, std::size_t Word>
constexpr Linear SCHEDULE_WORD = linear(
    [](std::uint32_t count, std::uint32_t phase) {
        return encode_schedule_word<static_cast<ReceiverSchedule>(Schedule), Word>(count, phase);
    },
    RECEIVER_SCHEDULES[Schedule].min_count, 0);

template <std::size_t Schedule, std::size_t Word>
constexpr bool schedule_word_linear() noexcept {
    const ReceiverScheduleRule& rule = RECEIVER_SCHEDULES[Schedule];
    for (const std::uint32_t count : {rule.min_count, rule.max_count}) {
        for (const std::uint32_t phase : {0U, receiver_phase(EXCHANGE_TILES - 1)}) {
            if (at_linear(SCHEDULE_WORD<Schedule, Word>, count, phase) !=
                encode_schedule_word<static_cast<ReceiverSchedule>(Schedule), Word>(count, phase)) {
                return false;
            }
        }
    }
    return true;
}

constexpr std::size_t SCHEDULE_WORDS = std::tuple_size_v<decltype(ReceiverScheduleRule::words)>;

template <std::size_t Schedule, std::size_t... Word>
constexpr bool schedule_linear(std::index_sequence<Word...> /*words*/) noexcept {
    return (schedule_word_linear<Schedule, Word>() && ...);
}

template <std::size_t... Schedule>
constexpr bool schedules_linear(std::index_sequence<Schedule...> /*schedules*/) noexcept {
    return (schedule_linear<Schedule>(std::make_index_sequence<SCHEDULE_WORDS>{}) && ...);
}

constexpr bool schedule_words_linear() noexcept {
    return schedules_linear(std::make_index_sequence<RECEIVER_SCHEDULES.size()>{});
}
static_assert(schedule_words_linear());

// ---- Where the words of a plan go ----
//
// The kernel makes, for each plan, the words that vary: the sender's words
// after its first (at most four) in lanes 0..3 of a vector, the receiver's
// schedule words in the lanes after them. The rest of both rows is the same
// for every plan, read here from write_rows itself.

constexpr std::size_t SENDER_VARYING = 4;

struct RowsShape {
    std::uint32_t sender_first = 0;
    std::size_t sender_most = 0;  // the most words a sender row has
    Row receiver{};               // the words that are the same for every plan, 0 elsewhere
    std::array<bool, ROW_WORDS> receiver_varies{};
};

struct ShapeRecorder {
    RowsShape& shape;
    std::size_t cursor = 0;
    template <WordRole Role>
    constexpr void sender(std::uint32_t word) noexcept {
        if (cursor == 0) {
            shape.sender_first = Role == WordRole::Opening ? word : 0;
        }
        shape.sender_most = std::max(shape.sender_most, ++cursor);
    }
    template <std::size_t At, WordRole Role>
    constexpr void receiver(std::uint32_t word) noexcept {
        if constexpr (Role == WordRole::Schedule) {
            shape.receiver_varies[At] = true;
        } else {
            shape.receiver[At] = word;
        }
    }
};

// Over a plan with a start delay and a trailing delay (the longest sender row).
constexpr RowsShape ROWS_SHAPE = [] {
    RowsShape shape;
    ShapeRecorder recorder{shape};
    const Timing timing{.displacement = 1,
                        .direction = DIRECTION_POSITIVE,
                        .mux_time = SENDER_DELAY_BASE,
                        .sender_delay = 0,
                        .receiver_phase = 0};
    (void)write_rows(timing, MIN_COUNT, recorder);
    return shape;
}();
static_assert(ROWS_SHAPE.sender_first == OPENING_WORD);
static_assert(ROWS_SHAPE.sender_most == 1 + SENDER_VARYING);
static_assert(std::count(ROWS_SHAPE.receiver_varies.begin(), ROWS_SHAPE.receiver_varies.end(),
                         true) == SCHEDULE_WORDS);

constexpr std::size_t LANES = 8;
constexpr std::size_t PLAN_WORDS = 2 * ROW_WORDS;

// Where word `at` of a record comes from: lane `lane` of the record's
// vector, or the constant `constant` where lane is LANES.
struct WordSource {
    std::size_t lane = LANES;
    std::uint32_t constant = 0;
};

constexpr WordSource plan_word_source(std::size_t at) noexcept {
    if (at < ROW_WORDS) {
        if (at == 0) {
            return {.constant = ROWS_SHAPE.sender_first};
        }
        return at <= SENDER_VARYING ? WordSource{.lane = at - 1} : WordSource{};
    }
    const std::size_t word = at - ROW_WORDS;
    if (!ROWS_SHAPE.receiver_varies[word]) {
        return {.constant = ROWS_SHAPE.receiver[word]};
    }
    const auto before = static_cast<std::size_t>(std::count(
        ROWS_SHAPE.receiver_varies.begin(), ROWS_SHAPE.receiver_varies.begin() + word, true));
    return {.lane = SENDER_VARYING + before};
}

// A Timing's five fields, in their order, are lanes 0..4.
constexpr std::size_t TIMING_WORDS = 5;
static_assert(sizeof(Timing) == TIMING_WORDS * sizeof(std::uint32_t));
static_assert(offsetof(Timing, displacement) == 0 && offsetof(Timing, direction) == 4 &&
              offsetof(Timing, mux_time) == 8 && offsetof(Timing, sender_delay) == 12 &&
              offsetof(Timing, receiver_phase) == 16);

constexpr WordSource timing_word_source(std::size_t at) noexcept { return {.lane = at}; }

// One stored vector of 8 words, over records of RecordWords words: the
// constants, and for each record it touches (two at most) the lanes of the
// record's vector that fill it.
struct VectorLayout {
    std::array<std::uint32_t, LANES> constants{};
    std::size_t first_record = 0;
    std::array<std::array<std::uint32_t, LANES>, 3> lanes{};
    std::array<int, 3> blend{};  // the words taken from each record's vector
};

template <std::size_t RecordWords, WordSource (*SourceOf)(std::size_t)>
constexpr VectorLayout vector_layout(std::size_t vector) noexcept {
    VectorLayout layout;
    layout.first_record = vector * LANES / RecordWords;
    for (std::size_t word = 0; word < LANES; ++word) {
        const std::size_t at = vector * LANES + word;
        const WordSource source = SourceOf(at % RecordWords);
        const std::size_t record = at / RecordWords - layout.first_record;
        if (source.lane == LANES) {
            layout.constants[word] = source.constant;
        } else {
            layout.lanes[record][word] = static_cast<std::uint32_t>(source.lane);
            layout.blend[record] |= 1 << word;
        }
    }
    return layout;
}

// ---- Vector code ----

#define ZARN_AVX2 gnu::target("avx2"), gnu::always_inline

// Every lane `Value`, read from memory: cheaper than a broadcast made from a
// general register.
template <std::uint32_t Value>
alignas(32) constexpr std::array<std::uint32_t, LANES> SPLAT{Value, Value, Value, Value,
                                                             Value, Value, Value, Value};

template <std::uint32_t Value>
[[ZARN_AVX2]] inline __m256i splat() noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(SPLAT<Value>.data()));
}

[[ZARN_AVX2]] inline __m256i vector_of(const std::array<std::uint32_t, LANES>& words) noexcept {
    return _mm256_setr_epi32(static_cast<int>(words[0]), static_cast<int>(words[1]),
                             static_cast<int>(words[2]), static_cast<int>(words[3]),
                             static_cast<int>(words[4]), static_cast<int>(words[5]),
                             static_cast<int>(words[6]), static_cast<int>(words[7]));
}

// value * Factor, by a shift where Factor is a power of two or its negative.
template <std::uint32_t Factor>
[[ZARN_AVX2]] inline __m256i times(__m256i value) noexcept {
    if constexpr (Factor == 0) {
        return _mm256_setzero_si256();
    } else if constexpr (Factor == 1) {
        return value;
    } else if constexpr (std::has_single_bit(Factor)) {
        return _mm256_slli_epi32(value, std::countr_zero(Factor));
    } else if constexpr (std::has_single_bit(0U - Factor)) {
        return _mm256_sub_epi32(_mm256_setzero_si256(),
                                _mm256_slli_epi32(value, std::countr_zero(0U - Factor)));
    } else {
        return _mm256_mullo_epi32(value, splat<Factor>());
    }
}

template <const Linear& Word>
[[ZARN_AVX2]] inline __m256i linear_word(__m256i first, __m256i second) noexcept {
    return _mm256_add_epi32(_mm256_add_epi32(splat<Word.base>(), times<Word.first>(first)),
                            times<Word.second>(second));
}

// where ? when_set : otherwise, lane by lane (`where` all ones or all zeros).
[[ZARN_AVX2]] inline __m256i pick(__m256i where, __m256i when_set, __m256i otherwise) noexcept {
    return _mm256_blendv_epi8(otherwise, when_set, where);
}

// Receiver word Word for counts of schedule Schedule and the ones after it.
template <std::size_t Word, std::size_t Schedule = 0>
[[ZARN_AVX2]] inline __m256i schedule_word(__m256i count, __m256i phase) noexcept {
    const __m256i own = linear_word<SCHEDULE_WORD<Schedule, Word>>(count, phase);
    if constexpr (Schedule + 1 == RECEIVER_SCHEDULES.size()) {
        return own;
    } else {
        const __m256i in_own =
            _mm256_cmpgt_epi32(splat<RECEIVER_SCHEDULES[Schedule].max_count + 1>(), count);
        return pick(in_own, own, schedule_word<Word, Schedule + 1>(count, phase));
    }
}

// The timing of eight pairs from their tile terms, as route_timing gives it.
struct Timings {
    __m256i displacement;
    __m256i direction;
    __m256i mux_time;
    __m256i sender_delay;
    __m256i receiver_phase;
};

[[ZARN_AVX2]] inline Timings time_eight(__m256i from, __m256i to) noexcept {
    const __m256i byte = splat<0xFF>();
    const __m256i departure = _mm256_and_si256(from, byte);
    const __m256i same_half = _mm256_srai_epi32(_mm256_slli_epi32(from, 16), 24);
    const __m256i other_half = _mm256_srai_epi32(_mm256_slli_epi32(from, 8), 24);
    const __m256i arrival = _mm256_and_si256(to, byte);
    const __m256i destination_time = _mm256_and_si256(_mm256_srli_epi32(to, 8), byte);
    const __m256i phase = _mm256_and_si256(_mm256_srli_epi32(to, 16), byte);
    const __m256i same_region = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_xor_si256(from, to), splat<HALF_BIT>()), _mm256_setzero_si256());
    const __m256i displacement = _mm256_sub_epi32(arrival, departure);
    const __m256i mux_time = _mm256_add_epi32(
        _mm256_sub_epi32(pick(same_region, same_half, other_half), destination_time),
        _mm256_abs_epi32(displacement));
    const __m256i positive = _mm256_cmpgt_epi32(displacement, _mm256_setzero_si256());
    return {
        .displacement = displacement,
        .direction = pick(positive, splat<DIRECTION_POSITIVE>(), splat<DIRECTION_NEGATIVE>()),
        .mux_time = mux_time,
        .sender_delay =
            _mm256_sub_epi32(splat<static_cast<std::uint32_t>(SENDER_DELAY_BASE)>(), mux_time),
        .receiver_phase = phase,
    };
}

// Eight rows of eight words to eight columns: rows[i][j] to rows[j][i].
[[ZARN_AVX2]] inline void transpose(__m256i (&rows)[LANES]) noexcept {
    __m256i pairs[LANES];
    for (std::size_t i = 0; i < LANES; i += 2) {
        pairs[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
        pairs[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
    }
    __m256i quads[LANES];
    for (std::size_t i = 0; i < LANES; i += 4) {
        quads[i] = _mm256_unpacklo_epi64(pairs[i], pairs[i + 2]);
        quads[i + 1] = _mm256_unpackhi_epi64(pairs[i], pairs[i + 2]);
        quads[i + 2] = _mm256_unpacklo_epi64(pairs[i + 1], pairs[i + 3]);
        quads[i + 3] = _mm256_unpackhi_epi64(pairs[i + 1], pairs[i + 3]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        rows[i] = _mm256_permute2x128_si256(quads[i], quads[i + 4], 0x20);
        rows[i + 4] = _mm256_permute2x128_si256(quads[i], quads[i + 4], 0x31);
    }
}

template <bool Streamed>
[[ZARN_AVX2]] inline void put(void* at, __m256i words) noexcept {
    if constexpr (Streamed) {
        _mm256_stream_si256(static_cast<__m256i*>(at), words);
    } else {
        _mm256_storeu_si256(static_cast<__m256i*>(at), words);
    }
}

template <std::size_t RecordWords, WordSource (*SourceOf)(std::size_t), std::size_t Vector>
constexpr VectorLayout LAYOUT_OF_VECTOR = vector_layout<RecordWords, SourceOf>(Vector);

// `words` with the lanes that record Record of the vector's layout fills.
template <std::size_t RecordWords, WordSource (*SourceOf)(std::size_t), std::size_t Vector,
          std::size_t Record>
[[ZARN_AVX2]] inline __m256i with_record(__m256i words, const __m256i* records) noexcept {
    constexpr const VectorLayout& LAYOUT = LAYOUT_OF_VECTOR<RecordWords, SourceOf, Vector>;
    if constexpr (LAYOUT.blend[Record] != 0) {
        return _mm256_blend_epi32(words,
                                  _mm256_permutevar8x32_epi32(records[LAYOUT.first_record + Record],
                                                              vector_of(LAYOUT.lanes[Record])),
                                  LAYOUT.blend[Record]);
    } else {
        return words;
    }
}

// Stores vector Vector of the records laid out by SourceOf, whose vectors
// (one per record, its words in the lanes SourceOf names) are `records`.
template <bool Streamed, std::size_t RecordWords, WordSource (*SourceOf)(std::size_t),
          std::size_t Vector>
[[ZARN_AVX2]] inline void put_vector(std::byte* at, const __m256i* records) noexcept {
    constexpr const VectorLayout& LAYOUT = LAYOUT_OF_VECTOR<RecordWords, SourceOf, Vector>;
    __m256i words = vector_of(LAYOUT.constants);
    words = with_record<RecordWords, SourceOf, Vector, 0>(words, records);
    words = with_record<RecordWords, SourceOf, Vector, 1>(words, records);
    words = with_record<RecordWords, SourceOf, Vector, 2>(words, records);
    put<Streamed>(at + Vector * sizeof(__m256i), words);
}

template <bool Streamed, std::size_t RecordWords, WordSource (*SourceOf)(std::size_t),
          std::size_t... Vector>
[[ZARN_AVX2]] inline void put_records(std::byte* at, const __m256i* records,
                                      std::index_sequence<Vector...> /*vectors*/) noexcept {
    (put_vector<Streamed, RecordWords, SourceOf, Vector>(at, records), ...);
}

// ---- Blocks of requests ----

// Requests whose tile terms are looked up before any of them is planned:
// enough that the vector loads come long after the stores that wrote them.
constexpr std::size_t BLOCK = 64;

struct Block {
    alignas(32) std::array<std::uint32_t, BLOCK> from;
    alignas(32) std::array<std::uint32_t, BLOCK> to;
    alignas(32) std::array<std::uint32_t, BLOCK> count;
};

// Requests `first` to `first + length` (at most BLOCK) of `source`: the
// tile terms of both tiles, SLOW_BIT in the sender's where the tiles are
// the same logical tile, and the count.
template <bool Counted, typename Source>
void look_up(std::span<const std::uint16_t> table, const Source& source, std::size_t first,
             std::size_t length, Block& block) noexcept {
    for (std::size_t k = 0; k < length; ++k) {
        const Request request = source(first + k);
        const std::uint32_t duplicate =
            request.sender_logical == request.receiver_logical ? SLOW_BIT : 0;
        block.from[k] = terms_of(SENDER_TERMS, table, request.sender_logical) | duplicate;
        block.to[k] = terms_of(RECEIVER_TERMS, table, request.receiver_logical);
        if constexpr (Counted) {
            block.count[k] = request.count;
        }
    }
}

[[ZARN_AVX2]] inline __m256i lanes_at(const std::array<std::uint32_t, BLOCK>& column,
                                      std::size_t k) noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(column.data() + k));
}

// Lanes whose sign bit is set, one bit each.
[[ZARN_AVX2]] inline int signs(__m256i lanes) noexcept {
    return _mm256_movemask_ps(_mm256_castsi256_ps(lanes));
}

// Plans requests k..k+7 of the block into `plans` (32-byte aligned where
// Streamed); false, having stored nothing, where any of them is not the
// kernel's to plan.
template <bool Streamed>
[[gnu::target("avx2")]] bool plan_eight(const Block& block, std::size_t k, Plan* plans,
                                        std::int8_t* errors) noexcept {
    const __m256i from = lanes_at(block.from, k);
    const __m256i to = lanes_at(block.to, k);
    const __m256i count = lanes_at(block.count, k);
    const Timings timing = time_eight(from, to);

    // The checks the kernel makes itself: the count's range, the start delay's.
    const __m256i counted =
        _mm256_max_epu32(_mm256_min_epu32(count, splat<MAX_COUNT>()), splat<MIN_COUNT>());
    const __m256i slow = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_or_si256(from, to),
            _mm256_xor_si256(_mm256_cmpeq_epi32(counted, count), _mm256_set1_epi32(-1))),
        _mm256_or_si256(_mm256_cmpgt_epi32(splat<static_cast<std::uint32_t>(MIN_SENDER_DELAY)>(),
                                           timing.sender_delay),
                        _mm256_cmpgt_epi32(timing.sender_delay,
                                           splat<static_cast<std::uint32_t>(MAX_SENDER_DELAY)>())));
    if (signs(slow) != 0) {
        return false;
    }

    // The sender row after its first word: the start delay's word where the
    // start delay is 0 or more, the send word, the send-off word where the
    // count is more than a packet or else the trailing delay's word where
    // that is 0 or more, then the closing word, then zeros.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i closing = splat<CLOSING_WORD>();
    const __m256i start = timing.sender_delay;
    const __m256i has_start = _mm256_cmpgt_epi32(start, splat<static_cast<std::uint32_t>(-1)>());
    const __m256i first_packet = _mm256_min_epu32(count, splat<MAX_PACKET_WORDS>());
    const __m256i send =
        linear_word<SEND_WORD>(_mm256_sub_epi32(first_packet, splat<1>()), timing.direction);
    const __m256i continued = _mm256_cmpgt_epi32(count, splat<MAX_PACKET_WORDS>());
    const __m256i rest = _mm256_sub_epi32(count, splat<MAX_PACKET_WORDS + 1>());
    const __m256i send_off_word = _mm256_add_epi32(
        linear_word<SEND_OFF_WORD>(_mm256_and_si256(rest, splat<SEND_OFF_LOW_MASK>()),
                                   _mm256_srli_epi32(rest, SEND_OFF_LOW_BITS)),
        times<SEND_OFF_PER_DIRECTION>(
            _mm256_sub_epi32(timing.direction, splat<DIRECTION_POSITIVE>())));
    const __m256i trailing = _mm256_sub_epi32(
        _mm256_sub_epi32(splat<static_cast<std::uint32_t>(TRAILING_DELAY_BASE)>(), start), count);
    const __m256i has_trailing =
        _mm256_cmpgt_epi32(trailing, splat<static_cast<std::uint32_t>(-1)>());
    const __m256i after_send_word =
        pick(continued, send_off_word, linear_word<DELAY_WORD>(trailing, zero));
    const __m256i has_after_send = _mm256_or_si256(continued, has_trailing);
    const __m256i after_send = pick(has_after_send, after_send_word, closing);

    __m256i rows[LANES]{
        pick(has_start, linear_word<DELAY_WORD>(start, zero), send),
        pick(has_start, send, after_send),
        pick(has_start, after_send, _mm256_and_si256(has_after_send, closing)),
        _mm256_and_si256(_mm256_and_si256(has_start, has_after_send), closing),
        schedule_word<0>(count, timing.receiver_phase),
        schedule_word<1>(count, timing.receiver_phase),
        schedule_word<2>(count, timing.receiver_phase),
        zero,
    };
    transpose(rows);

    // Four plans are nine whole vectors.
    static_assert(4 * sizeof(Plan) == 9 * sizeof(__m256i));
    auto* const at = reinterpret_cast<std::byte*>(plans);
    put_records<Streamed, PLAN_WORDS, plan_word_source>(at, rows, std::make_index_sequence<9>{});
    put_records<Streamed, PLAN_WORDS, plan_word_source>(at + 4 * sizeof(Plan), rows + 4,
                                                        std::make_index_sequence<9>{});
    std::memset(errors, -1, LANES);
    return true;
}

template <bool Streamed, typename Source>
[[gnu::target("avx2")]] void plan_blocks(const Topology& topology, const Source& source,
                                         std::size_t n, Plan* plans, std::int8_t* errors) noexcept {
    std::size_t i = 0;
    if constexpr (Streamed) {
        while (i < n && reinterpret_cast<std::uintptr_t>(plans + i) % sizeof(__m256i) != 0) {
            plan_one<Streamed>(topology, source(i), plans[i], errors[i]);
            ++i;
        }
    }
    Block block;
    while (n - i >= LANES) {
        const std::size_t length = std::min(BLOCK, (n - i) / LANES * LANES);
        if (topology.size() == 0 || diagnostics::level_enabled(diagnostics::Level::Debug)) {
            plan_each<Streamed>(topology, source, i, i + length, plans, errors);
        } else {
            look_up<true>(topology.logical_to_physical(), source, i, length, block);
            for (std::size_t k = 0; k < length; k += LANES) {
                if (!plan_eight<Streamed>(block, k, plans + i + k, errors + i + k)) {
                    plan_each<Streamed>(topology, source, i + k, i + k + LANES, plans, errors);
                }
            }
        }
        i += length;
    }
    plan_each<Streamed>(topology, source, i, n, plans, errors);
    if constexpr (Streamed) {
        _mm_sfence();
    }
}

template <typename Source>
void plan_source(const Topology& topology, const Source& source, std::size_t n, Plan* plans,
                 std::int8_t* errors) noexcept {
    if (streamable(plans)) {
        plan_blocks<true>(topology, source, n, plans, errors);
    } else {
        plan_blocks<false>(topology, source, n, plans, errors);
    }
}

// Times pairs k..k+7 of the block into `timings` (32-byte aligned); false,
// having stored nothing, where any pair is not the kernel's to time.
[[gnu::target("avx2")]] bool time_eight_pairs(const Block& block, std::size_t k, Timing* timings,
                                              std::int8_t* errors) noexcept {
    const __m256i from = lanes_at(block.from, k);
    const __m256i to = lanes_at(block.to, k);
    if (signs(_mm256_or_si256(from, to)) != 0) {
        return false;
    }
    const Timings timing = time_eight(from, to);
    __m256i rows[LANES]{
        timing.displacement,    timing.direction,       timing.mux_time,
        timing.sender_delay,    timing.receiver_phase,  _mm256_setzero_si256(),
        _mm256_setzero_si256(), _mm256_setzero_si256(),
    };
    transpose(rows);
    // Eight timings are five whole vectors.
    static_assert(LANES * sizeof(Timing) == 5 * sizeof(__m256i));
    put_records<true, TIMING_WORDS, timing_word_source>(reinterpret_cast<std::byte*>(timings), rows,
                                                        std::make_index_sequence<5>{});
    std::memset(errors, -1, LANES);
    return true;
}

// Pairs as the sources of requests, with no count.
struct PairSource {
    PairColumns pairs;
    [[nodiscard]] Request operator()(std::size_t i) const noexcept {
        return {pairs.senders[i], pairs.receivers[i], 0};
    }
};

}  // namespace

void plan_many_avx2(const Topology& topology, const RequestRows& source, std::size_t n, Plan* plans,
                    std::int8_t* errors) noexcept {
    plan_source(topology, source, n, plans, errors);
}

void plan_many_avx2(const Topology& topology, const RequestColumns& source, std::size_t n,
                    Plan* plans, std::int8_t* errors) noexcept {
    plan_source(topology, source, n, plans, errors);
}

[[gnu::target("avx2")]] void timing_many_avx2(const Topology& topology, const PairColumns& pairs,
                                              std::size_t n, Timing* timings,
                                              std::int8_t* errors) noexcept {
    const auto one = [&](std::size_t i) {
        time_one(topology, pairs.senders[i], pairs.receivers[i], timings[i], errors[i]);
    };
    const PairSource source{pairs};
    std::size_t i = 0;
    while (i < n && reinterpret_cast<std::uintptr_t>(timings + i) % sizeof(__m256i) != 0) {
        one(i++);
    }
    Block block;
    while (n - i >= LANES) {
        const std::size_t length = std::min(BLOCK, (n - i) / LANES * LANES);
        if (topology.size() == 0) {
            for (std::size_t k = 0; k < length; ++k) {
                one(i + k);
            }
        } else {
            look_up<false>(topology.logical_to_physical(), source, i, length, block);
            for (std::size_t k = 0; k < length; k += LANES) {
                if (!time_eight_pairs(block, k, timings + i + k, errors + i + k)) {
                    for (std::size_t j = i + k; j < i + k + LANES; ++j) {
                        one(j);
                    }
                }
            }
        }
        i += length;
    }
    while (i < n) {
        one(i++);
    }
    _mm_sfence();
}

}  // namespace zarn_exchange::detail

#endif  // ZARN_EXCHANGE_AVX2_KERNEL

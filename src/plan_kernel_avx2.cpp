// The AVX2 kernel: eight requests at a time in 256-bit registers, for an
// x86-64 processor that has AVX2 (the caller checks). Only its functions are
// built for AVX2, so the library runs on any x86-64 processor.
//
// A batch goes in blocks, and a block in groups of eight requests. A group's
// tiles are checked against the table as vectors; their tile terms are then
// read one entry at a time into the lanes (scalar loads and inserts are
// cheaper than gathers); the group is timed and its rows made with no branch
// on the count, its plans laid out against constant templates and stored 32
// bytes at a time, its timings likewise. A group with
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

// The records of a group of eight are stored as two runs of four, each
// RecordWords 128-bit halves long. Half k of both runs is made at once, in
// the two halves of one register, from the records' vectors as interleave()
// leaves them (lanes 0..3 of a record in one vector, lanes 4..7 in another;
// the first run's records in the low halves, the second run's in the high
// halves), with shuffles that stay within each half: the processor has
// fewer units for those that cross halves. Then each stored vector takes
// two of those halves.
constexpr std::size_t RUN = 4;
constexpr std::size_t HALF = 4;  // words in a half

// Half `half` of a run: its constants, and for each vector it reads from
// (one of a record's two), the lanes of each word and the words it fills.
struct HalfLayout {
    std::array<std::uint32_t, HALF> constants{};
    std::size_t sources = 0;
    std::array<std::size_t, HALF>
        vector{};  // 0..3: lanes 0..3 of record v; 4..7: lanes 4..7 of v - 4
    std::array<std::array<std::uint32_t, HALF>, HALF> lanes{};
    std::array<int, HALF> blend{};
};

template <std::size_t RecordWords, WordSource (*SourceOf)(std::size_t)>
constexpr HalfLayout half_layout(std::size_t half) noexcept {
    HalfLayout layout;
    for (std::size_t word = 0; word < HALF; ++word) {
        const std::size_t at = half * HALF + word;
        const WordSource source = SourceOf(at % RecordWords);
        if (source.lane == LANES) {
            layout.constants[word] = source.constant;
            continue;
        }
        const std::size_t vector = at / RecordWords + RUN * (source.lane / HALF);
        std::size_t used = 0;
        while (used < layout.sources && layout.vector[used] != vector) {
            ++used;
        }
        if (used == layout.sources) {
            layout.vector[used] = vector;
            layout.lanes[used] = {0, 1, 2, 3};  // where a word is not taken: kept in place
            ++layout.sources;
        }
        layout.lanes[used][word] = static_cast<std::uint32_t>(source.lane % HALF);
        layout.blend[used] |= 1 << word;
    }
    return layout;
}

// ---- Vector code ----

#define ZARN_AVX2 gnu::target("avx2"), gnu::always_inline

// Every lane `Value`, read from memory. The compiler would otherwise build
// each such constant anew where it is used, from a general register, with
// two instructions of the vector units, which this kernel keeps busy.
template <std::uint32_t Value>
alignas(32) constexpr std::array<std::uint32_t, LANES> SPLAT{Value, Value, Value, Value,
                                                             Value, Value, Value, Value};

template <std::uint32_t Value>
[[ZARN_AVX2]] inline __m256i splat() noexcept {
    const std::uint32_t* at = SPLAT<Value>.data();
    // The address as the compiler cannot know it: the value is loaded.
    asm("" : "+r"(at));
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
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
    // All ones (-1) where positive: DIRECTION_NEGATIVE less one is DIRECTION_POSITIVE.
    static_assert(DIRECTION_NEGATIVE - 1 == DIRECTION_POSITIVE);
    const __m256i positive = _mm256_cmpgt_epi32(displacement, _mm256_setzero_si256());
    return {
        .displacement = displacement,
        .direction = _mm256_add_epi32(splat<DIRECTION_NEGATIVE>(), positive),
        .mux_time = mux_time,
        .sender_delay =
            _mm256_sub_epi32(splat<static_cast<std::uint32_t>(SENDER_DELAY_BASE)>(), mux_time),
        .receiver_phase = phase,
    };
}

// Eight rows of eight words to the records' vectors: lanes 0..3 of record
// j (0..3) in the low half of rows[j], of record j + 4 in its high half;
// lanes 4..7 likewise in rows[j + 4].
[[ZARN_AVX2]] inline void interleave(__m256i (&rows)[LANES]) noexcept {
    __m256i pairs[LANES];
    for (std::size_t i = 0; i < LANES; i += 2) {
        pairs[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
        pairs[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
    }
    for (std::size_t i = 0; i < LANES; i += 4) {
        rows[i] = _mm256_unpacklo_epi64(pairs[i], pairs[i + 2]);
        rows[i + 1] = _mm256_unpackhi_epi64(pairs[i], pairs[i + 2]);
        rows[i + 2] = _mm256_unpacklo_epi64(pairs[i + 1], pairs[i + 3]);
        rows[i + 3] = _mm256_unpackhi_epi64(pairs[i + 1], pairs[i + 3]);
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

template <std::size_t RecordWords, WordSource (*SourceOf)(std::size_t), std::size_t Half>
constexpr HalfLayout LAYOUT_OF_HALF = half_layout<RecordWords, SourceOf>(Half);

// `words` with the words source Source of the half's layout fills.
template <std::size_t RecordWords, WordSource (*SourceOf)(std::size_t), std::size_t Half,
          std::size_t Source>
[[ZARN_AVX2]] inline __m256i with_source(__m256i words, const __m256i* records) noexcept {
    constexpr const HalfLayout& LAYOUT = LAYOUT_OF_HALF<RecordWords, SourceOf, Half>;
    if constexpr (Source < LAYOUT.sources) {
        constexpr std::array<std::uint32_t, HALF> LANES_OF = LAYOUT.lanes[Source];
        constexpr int ORDER = static_cast<int>(LANES_OF[0] | LANES_OF[1] << 2U | LANES_OF[2] << 4U |
                                               LANES_OF[3] << 6U);
        __m256i taken = records[LAYOUT.vector[Source]];
        if constexpr (ORDER != 0xE4) {  // not lanes 0, 1, 2, 3 as they are
            taken = _mm256_shuffle_epi32(taken, ORDER);
        }
        constexpr int BOTH_HALVES = LAYOUT.blend[Source] | LAYOUT.blend[Source] << HALF;
        return _mm256_blend_epi32(words, taken, BOTH_HALVES);
    } else {
        return words;
    }
}

// Half Half of both runs.
template <std::size_t RecordWords, WordSource (*SourceOf)(std::size_t), std::size_t Half>
[[ZARN_AVX2]] inline __m256i half_of(const __m256i* records) noexcept {
    constexpr const HalfLayout& LAYOUT = LAYOUT_OF_HALF<RecordWords, SourceOf, Half>;
    constexpr std::array<std::uint32_t, HALF> C = LAYOUT.constants;
    __m256i words = vector_of({C[0], C[1], C[2], C[3], C[0], C[1], C[2], C[3]});
    words = with_source<RecordWords, SourceOf, Half, 0>(words, records);
    words = with_source<RecordWords, SourceOf, Half, 1>(words, records);
    words = with_source<RecordWords, SourceOf, Half, 2>(words, records);
    return with_source<RecordWords, SourceOf, Half, 3>(words, records);
}

// Stored vector Vector: halves 2 Vector and 2 Vector + 1 of the two runs.
template <bool Streamed, std::size_t RecordWords, std::size_t Vector>
[[ZARN_AVX2]] inline void put_vector(std::byte* at, const __m256i* halves) noexcept {
    constexpr std::size_t LOW = 2 * Vector;
    constexpr std::size_t HIGH = LOW + 1;
    // Of the first run's halves (0) or the second's (1), as vperm2i128 names them.
    constexpr int SELECT = static_cast<int>(LOW / RecordWords | (2 + HIGH / RecordWords) << 4U);
    put<Streamed>(
        at + Vector * sizeof(__m256i),
        _mm256_permute2x128_si256(halves[LOW % RecordWords], halves[HIGH % RecordWords], SELECT));
}

template <bool Streamed, std::size_t RecordWords, std::size_t... Vector>
[[ZARN_AVX2]] inline void put_vectors(std::byte* at, const __m256i* halves,
                                      std::index_sequence<Vector...> /*vectors*/) noexcept {
    (put_vector<Streamed, RecordWords, Vector>(at, halves), ...);
}

// Stores eight records laid out by SourceOf, from their vectors as
// interleave() leaves them.
template <bool Streamed, std::size_t RecordWords, WordSource (*SourceOf)(std::size_t),
          std::size_t... Half>
[[ZARN_AVX2]] inline void put_records(std::byte* at, const __m256i* records,
                                      std::index_sequence<Half...> /*halves*/) noexcept {
    static_assert(sizeof...(Half) == RecordWords, "a run of four records is RecordWords halves");
    const __m256i halves[RecordWords]{half_of<RecordWords, SourceOf, Half>(records)...};
    put_vectors<Streamed, RecordWords>(at, halves, std::make_index_sequence<RecordWords>{});
}

// ---- Groups of eight requests ----

// Eight requests: both logical tiles and the count.
struct RequestLanes {
    __m256i sender;
    __m256i receiver;
    __m256i count;
};

[[ZARN_AVX2]] inline RequestLanes lanes_of(const RequestRows& source, std::size_t i) noexcept {
    static_assert(sizeof(Request) == 8 && offsetof(Request, receiver_logical) == 2 &&
                  offsetof(Request, count) == 4);
    // Each request is a word of both tiles, then its count. Taken apart
    // within halves, then each 8 bytes put in place: one shuffle across the
    // halves for the tiles, one for the counts.
    const __m256 first = _mm256_castsi256_ps(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source.requests + i)));
    const __m256 second = _mm256_castsi256_ps(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source.requests + i + 4)));
    constexpr int IN_ORDER = 0xD8;  // 8-byte pieces 0, 2, 1, 3
    const __m256i tiles = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0x88)), IN_ORDER);
    return {
        .sender = _mm256_and_si256(tiles, splat<0xFFFF>()),
        .receiver = _mm256_srli_epi32(tiles, 16),
        .count = _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0xDD)), IN_ORDER),
    };
}

[[ZARN_AVX2]] inline __m256i tiles_at(const std::uint16_t* tiles) noexcept {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tiles)));
}

[[ZARN_AVX2]] inline RequestLanes lanes_of(const RequestColumns& source, std::size_t i) noexcept {
    return {
        .sender = tiles_at(source.senders + i),
        .receiver = tiles_at(source.receivers + i),
        .count = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source.counts + i)),
    };
}

[[ZARN_AVX2]] inline RequestLanes lanes_of(const PairColumns& source, std::size_t i) noexcept {
    return {
        .sender = tiles_at(source.senders + i),
        .receiver = tiles_at(source.receivers + i),
        .count = _mm256_setzero_si256(),
    };
}

// Lanes whose sign bit is set, one bit each.
[[ZARN_AVX2]] inline int signs(__m256i lanes) noexcept {
    return _mm256_movemask_ps(_mm256_castsi256_ps(lanes));
}

// The entries of `table` for the sender (Sender) or receiver tiles of
// requests i..i+7, read one at a time into the lanes: eight scalar loads
// and inserts cost less than a gather.
template <bool Sender, typename Source>
[[ZARN_AVX2]] inline __m256i entries_of(const std::uint32_t* table, const Source& source,
                                        std::size_t i) noexcept {
    const auto entry = [&](std::size_t k) {
        return static_cast<int>(table[Sender ? source.sender(i + k) : source.receiver(i + k)]);
    };
    __m128i low = _mm_cvtsi32_si128(entry(0));
    __m128i high = _mm_cvtsi32_si128(entry(4));
    low = _mm_insert_epi32(low, entry(1), 1);
    high = _mm_insert_epi32(high, entry(5), 1);
    low = _mm_insert_epi32(low, entry(2), 2);
    high = _mm_insert_epi32(high, entry(6), 2);
    low = _mm_insert_epi32(low, entry(3), 3);
    high = _mm_insert_epi32(high, entry(7), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The tile terms of both tiles of eight requests, SLOW_BIT set in the
// sender's where the two are the same logical tile or one is beyond the
// exchange's reach; all ones in both where any tile is not in the table,
// whose entries are then not read.
struct TermLanes {
    __m256i from;
    __m256i to;
};

template <typename Source>
[[ZARN_AVX2]] inline TermLanes terms_of(const TermTables& tables, const Source& source,
                                        std::size_t i, const RequestLanes& requests) noexcept {
    const __m256i last = _mm256_set1_epi32(static_cast<int>(tables.size) - 1);
    const __m256i same = _mm256_cmpeq_epi32(requests.sender, requests.receiver);
    const __m256i outside =
        _mm256_cmpgt_epi32(_mm256_max_epu32(requests.sender, requests.receiver), last);
    if (signs(outside) != 0) {
        return {outside, outside};
    }
    return {_mm256_or_si256(entries_of<true>(tables.sender, source, i), same),
            entries_of<false>(tables.receiver, source, i)};
}

// Plans requests i..i+7 of `source` into `plans` (32-byte aligned where
// Streamed); false, having stored nothing, where any of them is not the
// kernel's to plan.
template <bool Streamed, typename Source>
[[gnu::target("avx2")]] bool plan_eight(const TermTables& tables, const Source& source,
                                        std::size_t i, Plan* plans, std::int8_t* errors) noexcept {
    const RequestLanes requests = lanes_of(source, i);
    const __m256i count = requests.count;
    const auto [from, to] = terms_of(tables, source, i, requests);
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
    interleave(rows);
    put_records<Streamed, PLAN_WORDS, plan_word_source>(reinterpret_cast<std::byte*>(plans), rows,
                                                        std::make_index_sequence<PLAN_WORDS>{});
    std::memset(errors, -1, LANES);
    return true;
}

// Requests planned between two looks at the diagnostics level.
constexpr std::size_t BLOCK = 256;

template <bool Streamed, typename Source>
[[gnu::target("avx2")]] void plan_groups(const Topology& topology, const TermTables& tables,
                                         const Source& source, std::size_t n, Plan* plans,
                                         std::int8_t* errors) noexcept {
    std::size_t i = 0;
    if constexpr (Streamed) {
        while (i < n && reinterpret_cast<std::uintptr_t>(plans + i) % sizeof(__m256i) != 0) {
            plan_one<Streamed>(topology, source(i), plans[i], errors[i]);
            ++i;
        }
    }
    while (n - i >= LANES) {
        const std::size_t end = i + std::min(BLOCK, (n - i) / LANES * LANES);
        if (diagnostics::level_enabled(diagnostics::Level::Debug)) {
            plan_each<Streamed>(topology, source, i, end, plans, errors);
        } else {
            for (std::size_t k = i; k < end; k += LANES) {
                if (!plan_eight<Streamed>(tables, source, k, plans + k, errors + k)) {
                    plan_each<Streamed>(topology, source, k, k + LANES, plans, errors);
                }
            }
        }
        i = end;
    }
    plan_each<Streamed>(topology, source, i, n, plans, errors);
    if constexpr (Streamed) {
        _mm_sfence();
    }
}

template <typename Source>
void plan_source(const Topology& topology, const TermTables& tables, const Source& source,
                 std::size_t n, Plan* plans, std::int8_t* errors) noexcept {
    if (streamed_plans(plans, n)) {
        plan_groups<true>(topology, tables, source, n, plans, errors);
    } else {
        plan_groups<false>(topology, tables, source, n, plans, errors);
    }
}

// Stores eight timings, 40 words, from their fields' lanes. In each half of
// the registers (records 0..3 in the low halves, 4..7 in the high ones, a..d
// here) word k of record x is xk; the half's 20 words a0..d4 are made as
// five halves h0..h4 with shuffles that stay within halves, then each stored
// vector is two of them.
static_assert(sizeof(Timing) == 5 * sizeof(std::uint32_t) && offsetof(Timing, displacement) == 0 &&
              offsetof(Timing, direction) == 4 && offsetof(Timing, mux_time) == 8 &&
              offsetof(Timing, sender_delay) == 12 && offsetof(Timing, receiver_phase) == 16);

template <bool Streamed>
[[ZARN_AVX2]] inline void put_timings(Timing* at, const Timings& timing) noexcept {
    const __m256i& f0 = timing.displacement;
    const __m256i& f1 = timing.direction;
    const __m256i& f2 = timing.mux_time;
    const __m256i& f3 = timing.sender_delay;
    const __m256i& f4 = timing.receiver_phase;
    const __m256i a0a1b0b1 = _mm256_unpacklo_epi32(f0, f1);
    const __m256i c0c1d0d1 = _mm256_unpackhi_epi32(f0, f1);
    const __m256i a1a2b1b2 = _mm256_unpacklo_epi32(f1, f2);
    const __m256i c1c2d1d2 = _mm256_unpackhi_epi32(f1, f2);
    const __m256i a2a3b2b3 = _mm256_unpacklo_epi32(f2, f3);
    const __m256i c2c3d2d3 = _mm256_unpackhi_epi32(f2, f3);
    const __m256i a3a4b3b4 = _mm256_unpacklo_epi32(f3, f4);
    const __m256i c3c4d3d4 = _mm256_unpackhi_epi32(f3, f4);
    const __m256i a4b0c4d0 = _mm256_blend_epi32(f4, f0, 0xAA);
    const __m256i h0 = _mm256_unpacklo_epi64(a0a1b0b1, a2a3b2b3);      // a0 a1 a2 a3
    const __m256i h1 = _mm256_blend_epi32(a4b0c4d0, a1a2b1b2, 0xCC);  // a4 b0 b1 b2
    const __m256i h2 = _mm256_alignr_epi8(c0c1d0d1, a3a4b3b4, 8);     // b3 b4 c0 c1
    const __m256i h3 = _mm256_blend_epi32(c2c3d2d3, a4b0c4d0, 0xCC);  // c2 c3 c4 d0
    const __m256i h4 = _mm256_unpackhi_epi64(c1c2d1d2, c3c4d3d4);      // d1 d2 d3 d4
    // vperm2i128: 0x20 the low halves of both, 0x30 the high half of the
    // second after the low of the first, 0x31 the high halves of both.
    auto* const out = reinterpret_cast<std::byte*>(at);
    put<Streamed>(out, _mm256_permute2x128_si256(h0, h1, 0x20));
    put<Streamed>(out + sizeof(__m256i), _mm256_permute2x128_si256(h2, h3, 0x20));
    put<Streamed>(out + 2 * sizeof(__m256i), _mm256_permute2x128_si256(h4, h0, 0x30));
    put<Streamed>(out + 3 * sizeof(__m256i), _mm256_permute2x128_si256(h1, h2, 0x31));
    put<Streamed>(out + 4 * sizeof(__m256i), _mm256_permute2x128_si256(h3, h4, 0x31));
}

// Times pairs i..i+7 into `timings` (32-byte aligned); false, having stored
// nothing, where any pair is not the kernel's to time.
template <bool Streamed>
[[gnu::target("avx2")]] bool time_eight_pairs(const TermTables& tables, const PairColumns& pairs,
                                              std::size_t i, Timing* timings,
                                              std::int8_t* errors) noexcept {
    const auto [from, to] = terms_of(tables, pairs, i, lanes_of(pairs, i));
    if (signs(_mm256_or_si256(from, to)) != 0) {
        return false;
    }
    put_timings<Streamed>(timings, time_eight(from, to));
    std::memset(errors, -1, LANES);
    return true;
}

}  // namespace

void fill_term_tables(std::span<const std::uint16_t> table, std::uint32_t* sender,
                      std::uint32_t* receiver) noexcept {
    for (std::size_t logical = 0; logical < table.size(); ++logical) {
        const std::uint32_t at = std::min<std::uint32_t>(table[logical], EXCHANGE_TILES);
        sender[logical] = SENDER_TERMS[at];
        receiver[logical] = RECEIVER_TERMS[at];
    }
    sender[table.size()] = SLOW_BIT;
    receiver[table.size()] = SLOW_BIT;
}

void plan_many_avx2(const Topology& topology, const TermTables& tables, const RequestRows& source,
                    std::size_t n, Plan* plans, std::int8_t* errors) noexcept {
    plan_source(topology, tables, source, n, plans, errors);
}

void plan_many_avx2(const Topology& topology, const TermTables& tables,
                    const RequestColumns& source, std::size_t n, Plan* plans,
                    std::int8_t* errors) noexcept {
    plan_source(topology, tables, source, n, plans, errors);
}

namespace {

template <bool Streamed>
[[gnu::target("avx2")]] void time_groups(const Topology& topology, const TermTables& tables_of,
                                         const PairColumns& pairs_of, std::size_t n,
                                         Timing* timings, std::int8_t* errors) noexcept {
    // Copies, which the stores through `timings` cannot change: kept in
    // registers rather than read again for each group.
    const TermTables tables = tables_of;
    const PairColumns pairs = pairs_of;
    const auto one = [&](std::size_t i) {
        time_one(topology, pairs.senders[i], pairs.receivers[i], timings[i], errors[i]);
    };
    std::size_t i = 0;
    if constexpr (Streamed) {
        while (i < n && reinterpret_cast<std::uintptr_t>(timings + i) % sizeof(__m256i) != 0) {
            one(i++);
        }
    }
    for (; n - i >= LANES; i += LANES) {
        if (!time_eight_pairs<Streamed>(tables, pairs, i, timings + i, errors + i)) {
            for (std::size_t k = i; k < i + LANES; ++k) {
                one(k);
            }
        }
    }
    while (i < n) {
        one(i++);
    }
    if constexpr (Streamed) {
        _mm_sfence();
    }
}

}  // namespace

void timing_many_avx2(const Topology& topology, const TermTables& tables, const PairColumns& pairs,
                      std::size_t n, Timing* timings, std::int8_t* errors) noexcept {
    if (streamed_timings(n)) {
        time_groups<true>(topology, tables, pairs, n, timings, errors);
    } else {
        time_groups<false>(topology, tables, pairs, n, timings, errors);
    }
}

}  // namespace zarn_exchange::detail

#endif  // ZARN_EXCHANGE_AVX2_KERNEL

// The positioned chunked deque against the standard containers: positioned insertion into a
// sequence of a million elements (std::vector has to move half of it each time) and a sequential
// walk by position (std::deque indexes a contiguous block map).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "lib/foundation/Juvdeque.h"

namespace {

constexpr int kElements = 1000000;

void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

void Fill(TJuvDeque& d, int n)
{
    for (int i = 0; i < n; ++i)
        d.DoInsertAfterCurrent(P(i + 1));
}

std::vector<int> RandomPositions(int n, int range)
{
    std::mt19937 rng(42);
    std::vector<int> out(n);
    for (int& p : out)
        p = int(rng() % range);
    return out;
}

// Insert at the middle of the sequence, the place a row store or a list reaches most often.
void BM_JuvDequeInsertMiddle(benchmark::State& state)
{
    TJuvDeque d(int(state.range(0)));
    Fill(d, kElements);
    intptr_t v = 0;
    for (auto _ : state) {
        d.SetCurrentPosition(d.Count / 2);
        d.DoInsertBeforeCurrent(P(++v));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JuvDequeInsertMiddle)->Arg(100)->Arg(200);

void BM_VectorInsertMiddle(benchmark::State& state)
{
    std::vector<void*> v(kElements, P(1));
    intptr_t k = 0;
    for (auto _ : state) {
        v.insert(v.begin() + v.size() / 2, P(++k));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VectorInsertMiddle);

// Insert at random positions: each insertion walks to a distant segment first.
void BM_JuvDequeInsertRandom(benchmark::State& state)
{
    TJuvDeque d(int(state.range(0)));
    Fill(d, kElements);
    const std::vector<int> positions = RandomPositions(1 << 16, kElements);
    size_t i = 0;
    for (auto _ : state) {
        d.SetCurrentPosition(positions[i & 0xFFFF]);
        d.DoInsertBeforeCurrent(P(intptr_t(++i)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JuvDequeInsertRandom)->Arg(100)->Arg(200);

void BM_VectorInsertRandom(benchmark::State& state)
{
    std::vector<void*> v(kElements, P(1));
    const std::vector<int> positions = RandomPositions(1 << 16, kElements);
    size_t i = 0;
    for (auto _ : state) {
        v.insert(v.begin() + positions[i & 0xFFFF], P(intptr_t(i)));
        ++i;
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VectorInsertRandom);

// A walk over every position in order, the way owners read rows one after another.
void BM_JuvDequeWalk(benchmark::State& state)
{
    TJuvDeque d(int(state.range(0)));
    Fill(d, kElements);
    for (auto _ : state) {
        intptr_t sum = 0;
        for (int i = 0; i < d.Count; ++i) {
            d.SetCurrentPosition(i);
            sum += reinterpret_cast<intptr_t>(d.GetCurrentData());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_JuvDequeWalk)->Arg(100)->Arg(200);

void BM_StdDequeWalk(benchmark::State& state)
{
    std::deque<void*> d;
    for (int i = 0; i < kElements; ++i)
        d.push_back(P(i + 1));
    for (auto _ : state) {
        intptr_t sum = 0;
        const size_t n = d.size();
        for (size_t i = 0; i < n; ++i)
            sum += reinterpret_cast<intptr_t>(d[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_StdDequeWalk);

} // namespace

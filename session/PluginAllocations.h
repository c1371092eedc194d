// Every operator new of the binary, attributed to the plug-in when the
// innermost project code on the caller's stack is the plug-in's own: so the
// registry's strings count, the host's and the bus's copies do not. The one
// allocation-failure injector of the tests and the fuzz targets.
#pragma once

#include <cstddef>

#include "PluginModule.h"
#include "Session.h"

// Replaces the global operator new and delete of the binary that links it.
// Allocations made while no plug-in is watched are never counted or failed.
namespace PluginAllocations {

// Starts attributing allocations to the loaded plug-in; also resets the
// counts and disarms any failure.
void watch(const PluginModule& plugin);
// The same for code linked into this binary: the code that holds the
// address counts as the plug-in's, wherever it is called from.
void watchCodeAt(const void* address);
// Blocks made while watching stops are never counted, not even when they
// are freed after it resumes, so the counts stay exact across a pause.
void stopWatching() noexcept;
void resumeWatching() noexcept;

// The count-th allocation of the plug-in from now on throws bad_alloc (a
// nothrow new answers null); 0 disarms and keeps failureInjected().
void failAt(long count) noexcept;
// A failure is armed and has not struck yet.
bool armed() noexcept;
bool failureInjected() noexcept;

// Fails the session's plug-in's allocations as its actions ask. Watching
// walks the stack at every allocation, so it is done only while a
// failure is armed.
Session::AllocationControl controlFor(const Session& session);

// Allocations of the plug-in since watch().
long made() noexcept;
// The plug-in's blocks not yet freed, whoever frees them.
long liveBlocks() noexcept;
std::size_t liveBytes() noexcept;

}  // namespace PluginAllocations

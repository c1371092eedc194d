// Short names for the types of the plug-in's bus message catalogue.
#pragma once

#include <cstdint>
#include <string>

namespace EventCatalogue {

// The seven catalogue types may be written by their last part
// ("CppEvent"); every other name is the type exactly as written.
std::string typeOf(const std::string& name);
// The other way round: the last part of a catalogue type, any other type as it is.
std::string nameOf(const std::string& type);

// The host event that an event text names: atoi's grammar (C-locale blanks,
// an optional sign, decimal digits) taken modulo 2^32. Written apart from the
// plug-in's own conversion, so that the harnesses never agree with a slip in
// it by construction.
std::uint32_t eventIDOf(const std::string& text);

}  // namespace EventCatalogue

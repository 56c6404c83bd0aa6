#pragma once

// Builds one visitor out of lambdas, so that routing an input or an event is a
// std::visit that fails to compile when a kind is left out:
//
//   std::visit(Overloaded{[](const DirectionInput& in) { ... },
//                         [](const PassInput& in) { ... }, ...},
//              input);

namespace quillmoor {

template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace quillmoor

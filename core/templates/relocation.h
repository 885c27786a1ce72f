#ifndef VEXEL_RELOCATION_H
#define VEXEL_RELOCATION_H

// Which element types the containers (CowData and so Vector and String, PoolVector, LocalVector)
// may move by their bytes (realloc, memmove) when storage grows, shrinks or shifts.
//
// A type qualifies when its bytes copied elsewhere, with the old bytes forgotten, make a valid
// object: it holds no pointer into itself and no one else holds its address. Trivially copyable
// types always qualify. The engine's handle types (String, Vector, Variant, ...) hold only
// pointers to storage of their own elsewhere and are declared below; declare another such type with
// VEXEL_DECLARE_RELOCATABLE beside its class. Every other type is moved element by element:
// constructed in the new block from the old element moved, then the old one destroyed.

#include <stddef.h>

#include <new>
#include <type_traits>
#include <utility>

template <class T> struct is_relocatable : std::is_trivially_copyable<T> {};

#define VEXEL_DECLARE_RELOCATABLE(m_type)                                                                              \
    template <> struct is_relocatable<m_type> : std::true_type {};

class String;
class CharString;
class StringName;
class NodePath;
class Variant;
class Array;
class Dictionary;
template <class T> class CowData;
template <class T> class Vector;
template <class T> class PoolVector;
template <class T> class Ref;

VEXEL_DECLARE_RELOCATABLE(String)
VEXEL_DECLARE_RELOCATABLE(CharString)
VEXEL_DECLARE_RELOCATABLE(StringName)
VEXEL_DECLARE_RELOCATABLE(NodePath)
VEXEL_DECLARE_RELOCATABLE(Variant)
VEXEL_DECLARE_RELOCATABLE(Array)
VEXEL_DECLARE_RELOCATABLE(Dictionary)
template <class T> struct is_relocatable<CowData<T>> : std::true_type {};
template <class T> struct is_relocatable<Vector<T>> : std::true_type {};
template <class T> struct is_relocatable<PoolVector<T>> : std::true_type {};
template <class T> struct is_relocatable<Ref<T>> : std::true_type {};

// Moves p_count elements from p_src into the raw slots at p_dst (which must not overlap them) and
// ends the lives of the sources.
template <class T> void relocate_elements(T *p_dst, T *p_src, size_t p_count) {
    for (size_t i = 0; i < p_count; i++) {
        new ((void *)&p_dst[i]) T(std::move(p_src[i]));
        p_src[i].~T();
    }
}

#endif // VEXEL_RELOCATION_H

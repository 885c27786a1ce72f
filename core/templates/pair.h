#ifndef VEXEL_PAIR_H
#define VEXEL_PAIR_H

// Two values kept together (a name and its value, a key and its entry).

template <class F, class S> struct Pair {
    F first;
    S second;

    Pair() : first(), second() {}
    Pair(const F &p_first, const S &p_second) : first(p_first), second(p_second) {}
};

#endif // VEXEL_PAIR_H

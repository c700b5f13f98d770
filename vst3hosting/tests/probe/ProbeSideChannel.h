#pragma once
// A side-channel interface that a host finds by dynamic_cast on an object made by a module. Its
// type information is exported so that both sides agree on it across the module boundary.

#define KIT_PROBE_EXPORT __attribute__ ((visibility ("default")))

class KIT_PROBE_EXPORT ProbeSideChannel
{
public:
    virtual ~ProbeSideChannel () = default;
    virtual int answer () const = 0;
};

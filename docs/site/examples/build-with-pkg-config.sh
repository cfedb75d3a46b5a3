#!/bin/sh
# shellcheck disable=SC2046,SC2086 # the flags are words, each its own argument
${CXX:-c++} $CXXFLAGS first_plan.cpp $(pkg-config --cflags --libs zarn_exchange) -o first_plan

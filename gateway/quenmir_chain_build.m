% QUENMIR_CHAIN_BUILD  The compiled core of chain_build: a chain that meets all of its constraints.
%
%   chain = quenmir_chain_build(N, length, contactStrength, contactWidth, siteOffset)
%
%   The chain that chain_build(N, opts) returns (see help chain_build for
%   the chain, its fields and the options), computed by the C++ core
%   (solver/chain_build.h), bit for bit what Python's Chain.build returns.
%   Call chain_build: it reads the options by name and refuses bad ones
%   with chain:badOption. Here every input is one real double, in this
%   order, with no defaults.
%
%   Errors (identifier: message):
%     quenmir:argumentCount  quenmir_chain_build takes 5 inputs (...) and returns 1 output, got ...
%     quenmir:badType        input P (name) must be a real full double array, got CLASS
%     quenmir:badLength      input P (name) must be one double, got K
%     chain:badArgument      chain_build: the first argument (N) must be a whole number of at least 1 ...
%     chain:badOption        chain_build: opts.NAME must be a real finite number > 0 (>= 0), got X

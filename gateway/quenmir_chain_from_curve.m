% QUENMIR_CHAIN_FROM_CURVE  The compiled core of chain_from_curve: a chain along a given centreline, at rest.
%
%   [chain, translation, kinks] = quenmir_chain_from_curve(points, contactStrength, contactWidth, ...
%                                                          siteOffset, twist, axisA, lastAxisA)
%
%   The chain that chain_from_curve(points, opts) returns (see help
%   chain_from_curve), computed by the C++ core (solver/chain_from_curve.h),
%   bit for bit what Python's Chain.from_curve returns. Call
%   chain_from_curve: it reads the options by name and raises the warning.
%   Here every input is a real full double array, in this order: points 3K
%   doubles (K >= 2 points, read in column-major order), three numbers, then
%   twist (N = K-1 angles), axisA (3N) and lastAxisA (3), each [] when not
%   given. translation is 3 x 1, the move applied to every point; kinks is
%   3 x K: the link (0-based), the axis (1 A, 2 B, 3 C) and the angle of
%   every bend angle within 1e-6 of 0 or pi.
%
%   Errors (identifier: message):
%     quenmir:argumentCount  quenmir_chain_from_curve takes 7 inputs (...) and returns up to 3 outputs, got ...
%     quenmir:badType        input P (name) must be a real full double array, got CLASS
%     quenmir:badLength      input P (name) must be one double (or empty or hold N, 3*N, 3 doubles), got K
%     chain:badArgument      chain_from_curve: the first argument (points) must hold 2 .. points ...
%     chain:badCurve         chain_from_curve: points(:, k) must be finite / ... are equal / the curve turns back ...
%     chain:badOption        chain_from_curve: opts.NAME ...

% CHAIN_COLUMNS  The residuals of a chain of N bodies by kind: indices into c and columns of G.
%
%   cols = chain_columns(N)
%   cols = chain_columns(chain)
%
% Input: the body count N (a whole number >= 1) or a chain struct.
% Output: a struct of 1-based index rows into the 6N+3 residuals c and the
% columns of G (both from chain_constraints or quenmir).  Link i (bodies i
% and i+1, 0-based, i = 0 .. N-2) owns 6i+1 .. 6i+6:
%
%   joint   the joint gaps x, y, z of every link (length unit): origin plus
%           distalOffset of body i minus origin plus proximalOffset of i+1
%   bendA   bend angle between axisA of bodies i and i+1 minus restAngleA(i+1)
%           (radians), column 6i+4
%   bendC   the same for axisC, column 6i+5
%   bendB   the same for axisB, column 6i+6
%   bend    bendA, bendC and bendB together, ascending
%   clamp   6N-5 .. 6N: the last body's origin x, y, z (length unit), then
%           axisA.g0, axisA.g1, axisC.g0 (g0, g1 the clampDirections)
%   anchor  6N+1 .. 6N+3: contactSiteB of body 0 minus anchorTarget
%   hard    joint, clamp and anchor: the constraints the elastic solvers hold
%           exactly (the bend columns become springs there)
%
% The fields of the chain these residuals are computed from, their sizes
% and meanings: help chain_build.
function cols = chain_columns(N)
  if (isstruct(N))
    N = chain_check(N, 'chain_columns', 'first', 'chain_columns(N) or chain_columns(chain)');
  elseif (~isnumeric(N) || numel(N) ~= 1 || ~isreal(N) || ~(N >= 1) || N ~= fix(N))
    error('chain:badArgument', ...
          'chain_columns: the argument must be the body count (a whole number of at least 1) or a chain struct, got a %d x %d %s', ...
          size(N, 1), size(N, 2), class(N));
  end
  N = double(N);
  links = 6 * (0:N-2);
  cols.joint = sort([links + 1, links + 2, links + 3]);
  cols.bendA = links + 4;
  cols.bendC = links + 5;
  cols.bendB = links + 6;
  cols.bend = sort([cols.bendA, cols.bendC, cols.bendB]);
  cols.clamp = 6*(N-1) + (1:6);
  cols.anchor = 6*N + (1:3);
  cols.hard = [cols.joint, cols.clamp, cols.anchor];
end

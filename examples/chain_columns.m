% CHAIN_COLUMNS  Constraint columns (1-based) of a chain of N bodies, by kind.
%
%   cols = chain_columns(N)
%
% Link i (0-based) owns columns 6i+1..6i+6 in Octave's counting: the joint
% gap x, y, z, then the bend angles of the A, C and B axes (in that order).
% The clamp owns the six columns of body N-1, the anchor the last three.
function cols = chain_columns(N)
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

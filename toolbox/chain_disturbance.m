% CHAIN_DISTURBANCE  A fixed, irregular step of the 6N coordinates, for tests and demos.
%
%   dq = chain_disturbance(N, rotation)
%   dq = chain_disturbance(N, rotation, translation)
%
% Inputs: N bodies (whole number >= 1); rotation, the largest rotation
% component (radians); translation, the largest translation component
% (length unit, default: rotation).
% Output: dq, 6N x 1, laid out as apply_chain_step takes it: translations in
% [-translation, translation], rotation vector components in
% [-rotation, rotation].  The same on every machine and Octave version,
% unlike a seeded random generator.
function dq = chain_disturbance(N, rotation, translation)
  if (nargin < 2 || isstruct(N) || ~isnumeric(N) || numel(N) ~= 1 || ~(N >= 1) || N ~= fix(N))
    error('chain:badArgument', ...
          'chain_disturbance: the first argument must be the body count N (a whole number of at least 1); call chain_disturbance(N, rotation, translation)');
  end
  if (nargin < 3)
    translation = rotation;
  end
  k = (1:6*N).';
  dq = sin(12.9898 * k + 78.233 * sin(k));
  isRotation = mod(k - 1, 6) >= 3;
  dq(isRotation) = dq(isRotation) * rotation;
  dq(~isRotation) = dq(~isRotation) * translation;
end

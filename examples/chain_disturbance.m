% CHAIN_DISTURBANCE  A fixed, irregular step of the 6N coordinates.
%
%   dq = chain_disturbance(N, rotation, translation)
%
% Translations in [-translation, translation], rotations (radians) in
% [-rotation, rotation].  The same on every machine and Octave
% version, unlike a seeded random generator.
function dq = chain_disturbance(N, rotation, translation)
  if (nargin < 3)
    translation = rotation;
  end
  k = (1:6*N).';
  dq = sin(12.9898 * k + 78.233 * sin(k));
  isRotation = mod(k - 1, 6) >= 3;
  dq(isRotation) = dq(isRotation) * rotation;
  dq(~isRotation) = dq(~isRotation) * translation;
end

## -*- texinfo -*-
## @deftypefn {} {@var{dq} =} chain_disturbance (@var{N}, @var{rotation}, @var{translation})
## A fixed, irregular step of the 6N coordinates: translations in
## [-@var{translation}, @var{translation}], rotations (radians) in
## [-@var{rotation}, @var{rotation}].  The same on every machine and Octave
## version, unlike a seeded random generator.
## @end deftypefn
function dq = chain_disturbance (N, rotation, translation)
  if (nargin < 3)
    translation = rotation;
  endif
  k = (1:6*N).';
  dq = sin (12.9898 * k + 78.233 * sin (k));
  isRotation = mod (k - 1, 6) >= 3;
  dq(isRotation) *= rotation;
  dq(! isRotation) *= translation;
endfunction

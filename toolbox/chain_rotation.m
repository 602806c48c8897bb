% CHAIN_ROTATION  The rotation matrix of a rotation vector (Rodrigues).
%
%   R = chain_rotation(w)
%
% Input: w, 3 real doubles, a rotation vector in radians (the angle |w|
% about the axis w / |w|).  Output: R, 3 x 3, R = exp([w]x), the turn that
% apply_chain_step gives a body for the rotation rows w of its step.
%
% Written with sin(t)/t and 2 sin(t/2)^2/t^2 (t = |w|) so that tiny rotations
% keep full relative accuracy instead of cancelling in 1 - cos(t); R = I at
% w = 0.
function R = chain_rotation(w)
  if (~isnumeric(w) || ~isreal(w) || numel(w) ~= 3)
    error('chain:badArgument', 'chain_rotation: the argument (w) must be a real 3-vector, got a %d x %d %s', ...
          size(w, 1), size(w, 2), class(w));
  end
  t = norm(w);
  W = [0, -w(3), w(2); w(3), 0, -w(1); -w(2), w(1), 0];
  if (t == 0)
    R = eye(3);
    return;
  end
  h = sin(t / 2) / t;
  R = eye(3) + (sin(t) / t) * W + (2 * h * h) * (W * W);
end

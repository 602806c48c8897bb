% CHAIN_ROTATION  The rotation by the angle norm(w) about the axis w (Rodrigues).
%
%   R = chain_rotation(w)
%
% Written with sin(t)/t and 2 sin(t/2)^2/t^2 so that tiny rotations keep
% full relative accuracy instead of cancelling in 1 - cos(t).
function R = chain_rotation(w)
  t = norm(w);
  W = [0, -w(3), w(2); w(3), 0, -w(1); -w(2), w(1), 0];
  if (t == 0)
    R = eye(3);
    return;
  end
  h = sin(t / 2) / t;
  R = eye(3) + (sin(t) / t) * W + (2 * h * h) * (W * W);
end

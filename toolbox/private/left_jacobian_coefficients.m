function [c1, c2, c1p, c2p] = left_jacobian_coefficients(t)
  % [C1, C2, C1P, C2P] = LEFT_JACOBIAN_COEFFICIENTS(T): for angles T >= 0 (any
  % array), the coefficients of the left Jacobian of the rotation exponential,
  %   J(w) = I + c1 W + c2 W^2,  W = [w]x,  t = |w|,
  %   c1 = (1 - cos t)/t^2,  c2 = (t - sin t)/t^3,
  % and c1p = c1'(t)/t, c2p = c2'(t)/t, which its derivative by w needs.
  % Below t = 1 the closed forms cancel (c2p loses 60 eps/t^4 of its value),
  % so there the Taylor series is summed instead: 12 terms leave less than
  % 1e-30 of truncation at t < 1.
  c1 = 2 * (sin(t / 2) ./ t) .^ 2;
  c2 = (t - sin(t)) ./ t .^ 3;
  c1p = (t .* sin(t) - 4 * sin(t / 2) .^ 2) ./ t .^ 4;
  c2p = (2 * t .* sin(t / 2) .^ 2 - 3 * (t - sin(t))) ./ t .^ 5;
  small = t < 1;
  if (any(small(:)))
    s = t(small) .^ 2;
    [a1, a2, a1p, a2p] = deal(zeros(size(s)));
    power = ones(size(s));   % s^k
    for k = 0:11
      alternate = (-1) ^ k;
      a1 = a1 + alternate * power / factorial(2*k + 2);
      a2 = a2 + alternate * power / factorial(2*k + 3);
      % d/dt of t^(2k+2) / t  =  (2k+2) t^(2k): the terms of c'(t)/t one index on
      a1p = a1p - alternate * (2*k + 2) * power / factorial(2*k + 4);
      a2p = a2p - alternate * (2*k + 2) * power / factorial(2*k + 5);
      power = power .* s;
    end
    c1(small) = a1;
    c2(small) = a2;
    c1p(small) = a1p;
    c2p(small) = a2p;
  end
end

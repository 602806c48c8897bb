function Pt = rotation_pullback(x)
  % PT = ROTATION_PULLBACK(X): the sparse n x n matrix P' for the
  % coordinates x (n = 6N) of apply_chain_step(base, x): the identity on
  % every translation row, J(w_b)' on the rotation rows of body b, with J
  % the left Jacobian of the rotation exponential.  Built by one sparse()
  % call from 12N entries.
  n = numel(x);
  N = n / 6;
  w = reshape(x, 6, N);
  w = w(4:6, :);
  t = sqrt(sum(w .^ 2, 1));
  [c1, c2] = left_jacobian_coefficients(t);
  % J' = I - c1 W + c2 W^2 with W^2 = w w' - t^2 I: entry (k, l) is
  % (1 - c2 t^2) [k == l] + c2 w_k w_l - c1 W_kl.
  d = 1 - c2 .* t .^ 2;
  cw = c1 .* w;
  entries = [d + c2 .* w(1, :) .^ 2;            % (1, 1)
             c2 .* w(2, :) .* w(1, :) - cw(3, :);  % (2, 1): W_21 = w3
             c2 .* w(3, :) .* w(1, :) + cw(2, :);  % (3, 1): W_31 = -w2
             c2 .* w(1, :) .* w(2, :) + cw(3, :);  % (1, 2): W_12 = -w3
             d + c2 .* w(2, :) .^ 2;            % (2, 2)
             c2 .* w(3, :) .* w(2, :) - cw(1, :);  % (3, 2): W_32 = w1
             c2 .* w(1, :) .* w(3, :) - cw(2, :);  % (1, 3): W_13 = w2
             c2 .* w(2, :) .* w(3, :) + cw(1, :);  % (2, 3): W_23 = -w1
             d + c2 .* w(3, :) .^ 2];           % (3, 3)
  base = 6 * (0:N-1);
  rowsRot = repmat([4; 5; 6; 4; 5; 6; 4; 5; 6], 1, N) + base;
  colsRot = repmat([4; 4; 4; 5; 5; 5; 6; 6; 6], 1, N) + base;
  rowsMove = [1; 2; 3] + base;
  Pt = sparse([rowsMove(:); rowsRot(:)], [rowsMove(:); colsRot(:)], ...
              [ones(3 * N, 1); entries(:)], n, n);
end

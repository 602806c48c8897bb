function [constraintValues, constraintGradient, contactGradient] = chain_vectorised(n, m, s, ...
    contactStrength, contactWidth, axisA, axisB, axisC, distalOffset, proximalOffset, ...
    contactSiteA, contactSiteB, bodyPose, restAngleA, restAngleB, restAngleC, anchorTarget, clampDirections)
% CHAIN_VECTORISED  quenmir's three outputs in vectorised Octave code, as a
%   user without the module would write them. Serves the host benchmark as
%   the "what you would write instead" contender and as an independent check
%   of quenmir's values (agreement to rounding, not bit for bit). Handles the
%   consistent configuration m = 6n + 3, s = 6 only.
  n = fix(n);
  L = n - 1;
  A = reshape(axisA(1:3 * n), 3, n);
  C = reshape(axisC(1:3 * n), 3, n);
  origin = reshape(bodyPose(1:7 * n), 7, n)(1:3, :);
  g0 = clampDirections(1:3)(:);
  g1 = clampDirections(4:6)(:);

  % Links: joint gaps and bend angles, 6 x L residuals and 42 x L entries.
  values = zeros(6, L);
  entries = zeros(42, L);
  if L > 0
    B = reshape(axisB(1:3 * n), 3, n);
    a = reshape(distalOffset(1:3 * n), 3, n)(:, 1:L);
    b = reshape(proximalOffset(1:3 * n), 3, n)(:, 2:n);
    values(1:3, :) = ((origin(:, 1:L) + a) - origin(:, 2:n)) - b;
    scaled = cell(1, 3);
    families = {A, C, B};
    rest = {restAngleA(1:L), restAngleC(1:L), restAngleB(1:L)};
    for f = 1:3
      u = families{f}(:, 1:L);
      v = families{f}(:, 2:n);
      d = sum(u .* v, 1);
      c = cross(u, v, 1);
      len = sqrt(sum(c .^ 2, 1));
      values(3 + f, :) = atan2(len, d) - rest{f}(:).';
      dd = d .^ 2;
      gain = (-1 ./ (sum(c .^ 2, 1) + dd)) .* (len + dd ./ (len + eps));
      scaled{f} = gain .* c;
    end
    o = ones(1, L);
    z = zeros(1, L);
    entries(1:24, :) = [o; -z; a(3, :); -a(2, :); -o; z; -b(3, :); b(2, :); ...
                        o; -a(3, :); -z; a(1, :); -o; b(3, :); z; -b(1, :); ...
                        o; a(2, :); -a(1, :); -z; -o; -b(2, :); b(1, :); z];
    entries(25:42, :) = [scaled{1}; -scaled{1}; scaled{2}; -scaled{2}; scaled{3}; -scaled{3}];
  end
  linkRows = [0 3 4 5 6 9 10 11 1 3 4 5 7 9 10 11 2 3 4 5 8 9 10 11 ...
              3 4 5 9 10 11 3 4 5 9 10 11 3 4 5 9 10 11].';
  linkCols = [0 0 0 0 0 0 0 0 1 1 1 1 1 1 1 1 2 2 2 2 2 2 2 2 ...
              3 3 3 3 3 3 4 4 4 4 4 4 5 5 5 5 5 5].';
  base = 6 * (0:L - 1);

  % Clamp block (body L) and anchor block (body 0).
  aL = A(:, n);
  cL = C(:, n);
  clampEntries = [1; 0; 0; 0; 1; 0; 0; 0; 1; 0; 0; 0; ...
                  cross(aL, g0); cross(aL, g1); cross(cL, g0)];
  clampRows = 6 * L + [0 3 4 5 1 3 4 5 2 3 4 5 3 4 5 3 4 5 3 4 5].';
  clampCols = 6 * L + [0 0 0 0 1 1 1 1 2 2 2 2 3 3 3 4 4 4 5 5 5].';
  point = contactSiteB(1:3)(:);
  r = point - origin(:, 1);
  anchorEntries = [1; -0; r(3); -r(2); 1; -r(3); -0; r(1); 1; r(2); -r(1); -0];
  anchorRows = [0 3 4 5 1 3 4 5 2 3 4 5].';
  anchorCols = m - 3 + [0 0 0 0 1 1 1 1 2 2 2 2].';

  constraintValues = [values(:); origin(:, n); ...
                      sum(aL .* g0); sum(aL .* g1); sum(cL .* g0); point - anchorTarget(1:3)(:)];
  rows = [reshape(linkRows + base, [], 1); clampRows; anchorRows] + 1;
  cols = [reshape(linkCols + base, [], 1); clampCols; anchorCols] + 1;
  constraintGradient = sparse(rows, cols, [entries(:); clampEntries; anchorEntries], 6 * n, m);

  % Contact pairs (j, j+3).
  gradient = zeros(6, n);
  if n > 3
    sigmaSquared = contactWidth * contactWidth;
    sa = reshape(contactSiteA(1:3 * n), 3, n)(:, 1:n - 3);
    sb = reshape(contactSiteB(1:3 * n), 3, n)(:, 4:n);
    d = sa - sb;
    w = ((-2 * contactStrength) * exp(-sum(d .^ 2, 1) / sigmaSquared)) / sigmaSquared;
    F = d .* w;
    gradient(:, 1:n - 3) = [F; cross(sa - origin(:, 1:n - 3), F, 1)];
    gradient(:, 4:n) -= [F; cross(sb - origin(:, 4:n), F, 1)];
  end
  contactGradient = gradient(:);
end

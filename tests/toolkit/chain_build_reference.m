% CHAIN_BUILD_REFERENCE  The toolbox's chain_build as it was written in Octave before it became a
% call of the compiled core: kept as the oracle that the compiled one must match bit for bit.
%
%   chain = chain_build_reference(N, len, contactStrength, contactWidth, siteOffset)
function chain = chain_build_reference(N, len, contactStrength, contactWidth, siteOffset)
  % Link i joins body i to body i+1 (0-based) and turns the frame by the
  % rotation vector w_i; the frames follow from the clamped body backwards.
  i = 0:N-2;
  w = [0.32 + 0 * i; 0.26 + 0.08 * sin(0.7 * i); 0.38 + 0.06 * cos(0.5 * i)];
  turns = rotation_matrices(w);            % 9 x N-1, column-major 3 x 3 each
  frames = zeros(9, N);                    % columns axisA, axisB, axisC of every body
  frame = [0 1 0; 0 0 1; 1 0 0];
  frames(:, N) = frame(:);
  for b = N-1:-1:1
    frame = frame * reshape(turns(:, b), 3, 3);
    frames(:, b) = frame(:);
  end

  chain.bodyCount = N;
  chain.contactStrength = contactStrength;
  chain.contactWidth = contactWidth;
  chain.axisA = frames(1:3, :);
  chain.axisB = frames(4:6, :);
  chain.axisC = frames(7:9, :);
  % Each origin lies half a rod along its own axisB below the joint, which
  % lies half a rod along axisB below the next body's origin.
  rise = (len / 2) * (chain.axisB(:, 1:N-1) + chain.axisB(:, 2:N));
  origins = [-fliplr(cumsum(fliplr(rise), 2)), zeros(3, 1)];
  chain.distalOffset = (len / 2) * chain.axisB;
  chain.proximalOffset = -(len / 2) * chain.axisB;
  chain.contactSiteA = origins + siteOffset * chain.axisA;
  chain.contactSiteB = origins + chain.proximalOffset;
  chain.bodyPose = [origins; rotation_to_quaternion(frames)];
  chain.restAngleA = zeros(1, max(N - 1, 0));
  chain.restAngleB = chain.restAngleA;
  chain.restAngleC = chain.restAngleA;
  chain.anchorTarget = chain.contactSiteB(:, 1);
  chain.clampDirections = [1 0; 0 1; 0 0];

  % With zero rest angles the module reports the bend angles themselves.
  c = chain_constraints(chain);
  cols = chain_columns(N);
  chain.restAngleA = c(cols.bendA).';
  chain.restAngleB = c(cols.bendB).';
  chain.restAngleC = c(cols.bendC).';
end


% Rodrigues for every column of w at once: R = I + (sin t/t) W + 2 (sin(t/2)/t)^2 W^2.
function R = rotation_matrices(w)
  t = sqrt(sum(w .^ 2, 1));
  a = sin(t) ./ t;
  b = 2 * (sin(t / 2) ./ t) .^ 2;
  a(t == 0) = 1;
  b(t == 0) = 0;
  x = w(1, :); y = w(2, :); z = w(3, :);
  % W^2 = w w' - t^2 I
  R = [1 + b .* (x .* x - t .^ 2); a .* z + b .* (y .* x); -a .* y + b .* (z .* x);
       -a .* z + b .* (x .* y); 1 + b .* (y .* y - t .^ 2); a .* x + b .* (z .* y);
       a .* y + b .* (x .* z); -a .* x + b .* (y .* z); 1 + b .* (z .* z - t .^ 2)];
end

% Unit quaternions (w, x, y, z) of the rotations whose matrices are the
% columns of F (column-major 3 x 3).  Shepperd's choice of the largest
% component keeps every division well away from zero.
function q = rotation_to_quaternion(F)
  R = @(k, l) F(3 * (l - 1) + k, :);
  tr = R(1, 1) + R(2, 2) + R(3, 3);
  [~, pick] = max([tr; R(1, 1); R(2, 2); R(3, 3)], [], 1);
  q = zeros(4, size(F, 2));
  s = 2 * sqrt(max(1 + [tr; 2 * R(1, 1) - tr; 2 * R(2, 2) - tr; 2 * R(3, 3) - tr], 0));
  candidates = {[s(1, :) / 4; (R(3,2)-R(2,3)) ./ s(1, :); (R(1,3)-R(3,1)) ./ s(1, :); (R(2,1)-R(1,2)) ./ s(1, :)], ...
                [(R(3,2)-R(2,3)) ./ s(2, :); s(2, :) / 4; (R(1,2)+R(2,1)) ./ s(2, :); (R(1,3)+R(3,1)) ./ s(2, :)], ...
                [(R(1,3)-R(3,1)) ./ s(3, :); (R(1,2)+R(2,1)) ./ s(3, :); s(3, :) / 4; (R(2,3)+R(3,2)) ./ s(3, :)], ...
                [(R(2,1)-R(1,2)) ./ s(4, :); (R(1,3)+R(3,1)) ./ s(4, :); (R(2,3)+R(3,2)) ./ s(4, :); s(4, :) / 4]};
  for k = 1:4
    q(:, pick == k) = candidates{k}(:, pick == k);
  end
end

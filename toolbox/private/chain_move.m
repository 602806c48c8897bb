function chain = chain_move(chain, dq, closeJoints)
  % CHAIN = CHAIN_MOVE(CHAIN, DQ, CLOSEJOINTS): apply_chain_step(chain, dq),
  % with the step's translations first replaced (when CLOSEJOINTS) by those
  % that close every joint exactly: the rotations turn the offsets, the
  % clamped body keeps its translation, and each body's translation follows
  % from the next one's,
  %   t_b = t_{b+1} + (change of proximal_{b+1}) - (change of distal_b) - gap_b,
  % summed from the clamp.  The change is of second order in dq, so Newton's
  % convergence is kept, while the joint gaps (3 of every 6 residuals) stay
  % at rounding level instead of carrying the linearisation error of every
  % rotation along the chain.  Summing increments rather than origins keeps
  % the sum's rounding proportional to the step, so it vanishes as the steps
  % do, however long the chain.
  N = chain.bodyCount;
  if (closeJoints && N >= 2)
    steps = reshape(dq, 6, N);
    rotations = steps;
    rotations(1:3, :) = 0;
    turned = apply_chain_step(chain, rotations(:));
    origins = chain.bodyPose(1:3, :);
    gaps = origins(:, 1:N-1) + chain.distalOffset(:, 1:N-1) - origins(:, 2:N) - chain.proximalOffset(:, 2:N);
    increments = (turned.proximalOffset(:, 2:N) - chain.proximalOffset(:, 2:N)) ...
               - (turned.distalOffset(:, 1:N-1) - chain.distalOffset(:, 1:N-1)) - gaps;
    last = steps(1:3, N);
    steps(1:3, :) = [last + fliplr(cumsum(fliplr(increments), 2)), last];
    dq = steps(:);
  end
  chain = apply_chain_step(chain, dq);
end

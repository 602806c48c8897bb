function units = elastic_units(chain, cols, kappa)
  % UNITS = ELASTIC_UNITS(CHAIN, COLS, KAPPA): the chain's own units, in
  % which the elastic solvers measure their residuals.  length: the mean rod
  % length |distalOffset - proximalOffset| (1 for a single body); hardScale:
  % per hard residual, the length for the length rows (joint gaps, clamp
  % origin, anchor) and 1 for the clamp's three direction products;
  % coordinateScale: per coordinate row, the length on translation rows
  % (force times length is an energy) and 1 on rotation rows (a torque is
  % one); energy: kappa + contactStrength, below which no force of the
  % problem is counted as large; dualFloor: the rounding of a force
  % (energy units): the bend residuals are angles up to pi less their rest
  % angles and carry eps pi each, the contact forces eps contactStrength
  % length / contactWidth.
  N = chain.bodyCount;
  rods = sqrt(sum((chain.distalOffset(:, 1:N-1) - chain.proximalOffset(:, 1:N-1)) .^ 2, 1));
  units.length = 1;
  if (N > 1 && mean(rods) > 0)
    units.length = mean(rods);
  end
  hardScale = units.length * ones(numel(cols.hard), 1);
  hardScale(numel(cols.joint) + (4:6)) = 1;
  units.hardScale = hardScale;
  units.coordinateScale = repmat([units.length; units.length; units.length; 1; 1; 1], N, 1);
  units.energy = kappa + chain.contactStrength;
  units.dualFloor = 4 * eps * (kappa * pi + chain.contactStrength * units.length / chain.contactWidth);
end

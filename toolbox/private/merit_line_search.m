function [trial, trialState, alpha, corrected, change] = merit_line_search(chain, state, dq, nu, settings)
  % [TRIAL, TRIALSTATE, ALPHA, CORRECTED, CHANGE] = MERIT_LINE_SEARCH(CHAIN,
  % STATE, DQ, NU, SETTINGS): the globalisation of a Newton step DQ at
  % CHAIN (elastic problem STATE): Armijo backtracking on the l1 merit
  % E + sum_k nu_k |c_h,k| (NU one weight per hard constraint,
  % penalty_weights),
  %   change <= 1e-4 alpha (grad' dq - sum_k nu_k |c_h,k|),
  % from alpha = 1, or less when the step would turn a body by more than
  % SETTINGS.maxTurn rad (a bound on the step, as a trust region would give,
  % so that a far target does not fold the chain in one step); when the
  % first trial is refused, a second-order correction (the minimum-norm step
  % back onto the hard constraints at the trial pose, with G_h of the
  % current pose) is tried before halving.  ALPHA = 0 when no trial down to
  % 1e-10 passes (TRIAL is then CHAIN).  SETTINGS: cols, kappa,
  % closeJoints, secondOrder, maxTurn.
  alpha = turn_bound(dq, settings.maxTurn);
  first = alpha;
  slope = state.grad.' * dq - sum(nu .* abs(state.ch));
  corrected = 0;
  while (alpha > 1e-10)
    trial = chain_move(chain, alpha * dq, settings.closeJoints);
    trialState = elastic_evaluate(trial, settings.cols, settings.kappa);
    change = elastic_change(state, trialState, nu);
    if (change <= 1e-4 * alpha * slope)
      return;
    end
    if (alpha == first && settings.secondOrder && isfinite(change))
      Gh = state.Gh;
      correction = -Gh * ((Gh.' * Gh) \ trialState.ch);
      other = chain_move(chain, alpha * dq + correction, settings.closeJoints);
      otherState = elastic_evaluate(other, settings.cols, settings.kappa);
      otherChange = elastic_change(state, otherState, nu);
      if (otherChange <= 1e-4 * alpha * slope)
        trial = other;
        trialState = otherState;
        change = otherChange;
        corrected = 1;
        return;
      end
    end
    alpha = alpha / 2;
  end
  alpha = 0;
  trial = chain;
  trialState = state;
  change = 0;
end

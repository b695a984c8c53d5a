package {{PACKAGE}};

import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.damagesource.DamageTypes;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.BlockHitResult;
import net.minecraft.world.phys.HitResult;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingDamageEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // Players on their way to a hook point; the landing after a pull may be spared its fall damage.
    private static final Map<UUID, Boolean> GRAPPLING = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        HitResult hit = player.pick({{MAXRANGE}}, 1.0F, false);
        if (hit.getType() != HitResult.Type.BLOCK) {
            return;
        }
        BlockPos anchor = ((BlockHitResult) hit).getBlockPos();
        Vec3 pull = Vec3.atCenterOf(anchor).subtract(player.position()).normalize().scale({{PULLFORCE}});
        player.setDeltaMovement(pull.x, Math.max(pull.y, 0.4), pull.z);
        player.hurtMarked = true;
        player.fallDistance = 0.0F;
        if ({{CANCELFALL}}) {
            GRAPPLING.put(player.getUUID(), Boolean.TRUE);
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            serverLevel.playSound(null, player.blockPosition(), SoundEvents.FISHING_BOBBER_THROW, SoundSource.PLAYERS, 1.0F, 1.0F);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onLivingDamage(LivingDamageEvent.Pre event) {
        if (!(event.getEntity() instanceof Player player)) {
            return;
        }
        if (event.getSource().is(DamageTypes.FALL) && GRAPPLING.remove(player.getUUID()) != null) {
            event.setNewDamage(0.0F);
        }
    }
}
